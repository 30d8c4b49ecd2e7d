// The concordance run: texts without hits and the numbering of source files, excluded texts, the
// line limit, stops and failures, the notes, the first sort, the post-pass and one result per text.

#include <unistd.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/filenames.h"
#include "platform/messages.h"
#include "platform/settings_records.h"
#include "platform/settings_store.h"
#include "tests/engine/conc_document_test_support.h"
#include "text/text_reader.h"

namespace phrasel::testing {
namespace {

// A document that records the derived computations it is asked for and what it saves.
class TRecordingDocument : public T_WholePhraselHolder {
public:
    TRecordingDocument()
        : T_WholePhraselHolder({}, {}, {}, kConcordanceListType, false, false, nullptr, nullptr) {}

    // A snapshot of the document at the moment of saving. It has to be copied out because a run
    // with one result per text empties the list again, so the document itself can no longer show
    // what each result held.
    struct TSaved {
        int32_t lines = 0;
        std::vector<UnicodeString> files;
        int32_t unused = 0;
        int32_t words = 0;
    };

    // The overrides replace the real computations and never call the base class. They note that
    // they were asked for and return false, so a test sees the order of the requests without any
    // derived list being built.
    bool ComputeCollocates() override { return Record(u"collocates"); }
    bool ComputeClusters(bool) override { return Record(u"clusters"); }
    bool ComputePatterns() override { return Record(u"patterns"); }
    // One request for three lists gives one combined event, not three. The caller's callback must
    // still be run here, because this override takes the place of the code that would have run it,
    // and the work inside it would otherwise be lost.
    void ComputeCollocatesClustersAndPatterns(const std::function<void()>& meanwhile) override {
        Record(u"collocates, clusters, patterns");
        if (meanwhile)
            meanwhile();
    }
    bool ComputePlot(bool) override { return Record(u"plot"); }
    bool ComputeTimeline() override { return Record(u"timeline"); }
    // The snapshot and the event come first, then the base class does the real saving. Unlike the
    // computations, saving is not replaced, so result files exist on disk for a test to check.
    bool SaveToStream(TQBStream& Stream) override {
        TSaved saved;
        saved.lines = ConcordanceList().Count();
        for (int32_t i = 0; i < Filenames().Count(); ++i)
            saved.files.push_back(Filenames().GetFilenameEntryRecPlus(i).base.full_filename);
        saved.unused = UnusedFiles.Count();
        saved.words = Settings().words_processed();
        saves.push_back(saved);
        events.push_back(u"save");
        return T_WholePhraselHolder::SaveToStream(Stream);
    }

    std::vector<UnicodeString> events;
    // Filled only by Record, so a save adds an entry to events but none here. After the first save
    // the indexes of the two vectors no longer match.
    std::vector<int32_t> lines_at_compute;
    std::vector<TSaved> saves;
    bool throw_in_collocates = false;

private:
    bool Record(UnicodeStringView what) {
        // The check comes before anything is recorded, so a throwing call leaves no event. Every
        // computation that goes through Record throws while the flag is set, not just the one for
        // collocates.
        if (throw_in_collocates)
            throw std::runtime_error("collocates failed");
        events.emplace_back(what);
        lines_at_compute.push_back(ConcordanceList().Count());
        return false;
    }
};

// Two hits for "cat" and one for "mat". The line counts and the left-out counts in the tests below
// are worked out from these numbers.
const std::string kTwoCats = "The cat sat on the mat. A black cat ran away.\n";
const std::string kNoCat = "Nothing to see here at all.\n";
// The words of a chosen text that no run has read.
constexpr int32_t kUnread = -1;

// A text gets a source file number only when it gives a line. The first chosen text has no hit, so
// cats.txt, chosen second, becomes file 1, and the first one goes to the unused files with its
// word count and date.
TEST_F(TDocumentTest, ATextWithoutLinesIsListedAndTheNextTextIsFileOne) {
    Choose("empty.txt", kNoCat);
    Choose("cats.txt", kTwoCats);
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"cat"}));

    ASSERT_EQ(doc->Filenames().Count(), 1);
    // Source file numbers start at 1, while the chosen texts and the unused files are indexed from
    // 0. The same text is therefore file 1 here and record 1, the second one, in fChosen.
    EXPECT_EQ(ExtractName(doc->SourceFileName(1)), u"cats.txt");
    ASSERT_EQ(doc->ConcordanceList().Count(), 2);
    for (int32_t row = 0; row < 2; ++row)
        EXPECT_EQ(doc->ConcordanceList().Line(row)->data().filename_num, 1);
    ASSERT_EQ(doc->UnusedFiles.Count(), 1);
    EXPECT_EQ(doc->UnusedFiles.Items(0).words, fChosen.GetFileRec(0).words());
    EXPECT_GT(doc->UnusedFiles.Items(0).words, 0);
    EXPECT_DOUBLE_EQ(doc->UnusedFiles.Items(0).date, fChosen.FileTextualDate(0));
    ASSERT_EQ(doc->NotFoundFiles.Count(), 1);
    EXPECT_EQ(doc->NotFoundFiles[0], u"empty.txt");
    // The chosen texts learn what each text gave.
    EXPECT_EQ(fChosen.GetFileRec(0).hits(), 0);
    EXPECT_EQ(fChosen.GetFileRec(1).hits(), 2);
    EXPECT_GT(fChosen.GetFileRec(1).words(), 0);
    // 1 marks a text that was accepted for the search. A text turned down by the text selection
    // gets 2, as the selection test below expects.
    EXPECT_EQ(fChosen.GetFileRec(1).wanted(), 1);
    EXPECT_EQ(doc->SourceFileWords(1), fChosen.GetFileRec(1).words());
    // The words processed cover every text that was read, including the one that gave no line, so
    // the total is the sum of both texts.
    EXPECT_EQ(doc->Settings().words_processed(),
              fChosen.GetFileRec(1).words() + doc->UnusedFiles.Items(0).words);
    EXPECT_EQ(NotesWith(*doc, Format(_QBNotFoundIn, {u"empty.txt"})).size(), 1u);
}

TEST_F(TDocumentTest, SevenTextsWithoutLinesKeepFiveNamesAndTheNotesSayEtc) {
    for (int i = 1; i <= 7; ++i)
        Choose("none" + std::to_string(i) + ".txt", kNoCat);
    Choose("cats.txt", kTwoCats);
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"cat"}));

    // All seven texts are kept as unused files. Only the list of names is capped, so the two
    // counts differ on purpose.
    EXPECT_EQ(doc->UnusedFiles.Count(), 7);
    ASSERT_EQ(doc->NotFoundFiles.Count(), kMaxNotFoundNames);
    EXPECT_EQ(doc->NotFoundFiles[4], u"none5.txt");
    // The entry of the fifth and last name carries 7, which equals the number of texts without
    // lines and not the number of names kept.
    EXPECT_EQ(doc->NotFoundFiles.Objects(4), 7);
    EXPECT_EQ(doc->Filenames().Count(), 1);
    // The not-found lines end with "etc." right after the fifth name.
    const TQuillBenchStringlist& notes = doc->MainNotes();
    int32_t last_name = -1;
    // The search runs to the end and keeps the last match. If nothing matched, last_name would
    // stay at -1 and the check below would look at the first note, so the assertion on last_name
    // has to come before it.
    for (int32_t i = 0; i < notes.Count(); ++i)
        if (notes[i] == u"\t" + Format(_QBNotFoundIn, {u"none5.txt"}))
            last_name = i;
    ASSERT_GE(last_name, 0);
    EXPECT_EQ(notes[last_name + 1], u"\t" + UnicodeString(_QBEtc));
}

// The rejected text holds two cats, so a missing filter would show at once as three lines instead
// of one. Rejection is kept apart from having no hits: such a text appears neither in the unused
// files nor among the names not found.
TEST_F(TDocumentTest, ATextThatFailsTheSelectionIsNotListedAsWithoutLines) {
    ASSERT_TRUE(SettingsLibrary().Settings().SetValue("text reading", "text_selecting_at_all", u"true"));
    TTextSelectRec wanted;
    wanted.Setfirst(u"wanted");
    SetTextSelectAtAllString(1, wanted);
    Choose("unwanted.txt", kTwoCats);
    Choose("wanted.txt", "A wanted text with one cat.\n");
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"cat"}));

    EXPECT_EQ(doc->ConcordanceList().Count(), 1);
    EXPECT_EQ(doc->UnusedFiles.Count(), 0);
    EXPECT_EQ(doc->NotFoundFiles.Count(), 0);
    EXPECT_EQ(fChosen.GetFileRec(0).wanted(), 2);
    ASSERT_EQ(doc->Filenames().Count(), 1);
    EXPECT_EQ(ExtractName(doc->SourceFileName(1)), u"wanted.txt");
}

// The limit applies to each search word on its own. There are 3 + 2 + 2 = 7 cats and 2 + 1 + 1 = 4
// mats. With a limit of 2, cat leaves out 7 - 2 = 5. With a limit of 1 for two words there are two
// lines, and 7 - 1 = 6 cats and 4 - 1 = 3 mats are left out.
TEST_F(TDocumentTest, AFullListStillReadsTheTextsAndTellsTheHitsLeftOut) {
    struct TCase {
        int32_t wanted;
        std::initializer_list<UnicodeStringView> words;
        int32_t lines;
        std::vector<int64_t> left_out; // per search word
    };
    // first.txt has three cats and two mats; the other two texts two cats and one mat each.
    const TCase cases[] = {{2, {u"cat"}, 2, {5}}, {1, {u"cat", u"mat"}, 2, {6, 3}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.wanted);
        // The chosen texts belong to the fixture and outlast one pass of the loop. Without
        // clearing them, the second case would also read the texts of the first and every count
        // would be too high.
        fChosen.ClearThem();
        ChangeConcSettings([&](TConcSettingsRec32& s) { s.Setentries_wanted(c.wanted); });
        Choose("first.txt", "cat mat cat cat mat.\n");
        Choose("second.txt", kTwoCats);
        Choose("third.txt", kTwoCats);
        auto doc = NewDocument();
        ASSERT_TRUE(Run(*doc, c.words));
        EXPECT_EQ(doc->ConcordanceList().Count(), c.lines);
        EXPECT_TRUE(doc->ConcordanceList().sw_limit_reached);
        // first.txt alone fills the limit in both cases, so the other two texts add no line and
        // get no source file number, although they are read to count their hits.
        EXPECT_EQ(doc->Filenames().Count(), 1);
        // The texts whose hits were all left out had hits: they are not texts without hits.
        EXPECT_EQ(doc->UnusedFiles.Count(), 0);
        EXPECT_EQ(doc->TextsRead(), 3);
        size_t word = 0;
        for (UnicodeStringView w : c.words) {
            const int64_t left_out = c.left_out[word];
            EXPECT_EQ(doc->ConcordanceList().HitsLeftOut(static_cast<int32_t>(word)), left_out);
            const UnicodeString note = Format(_QBSearchWordReachedItsLimit,
                                              {w, static_cast<double>(c.wanted), static_cast<double>(left_out)});
            EXPECT_EQ(NotesWith(*doc, note).size(), 1u) << UnicodeToUTF8(note);
            ++word;
        }
    }
}

// The boundary case: two hits with a limit of two. The limit counts as reached only when a hit had
// to be left out, so neither the flag nor the note may appear.
TEST_F(TDocumentTest, ExactlyTheLimitOfHitsIsNotTheLimitReached) {
    ChangeConcSettings([&](TConcSettingsRec32& s) { s.Setentries_wanted(2); });
    Choose("a.txt", kTwoCats);
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"cat"}));
    EXPECT_EQ(doc->ConcordanceList().Count(), 2);
    EXPECT_FALSE(doc->ConcordanceList().sw_limit_reached);
    EXPECT_EQ(doc->ConcordanceList().TotalHitsLeftOut(), 0);
    EXPECT_TRUE(NotesWith(*doc, u"reached the limit").empty());
}

TEST_F(TDocumentTest, ARunWhoseLinesWouldPassItsMemoryBudgetStopsWithAMessage) {
    Choose("a.txt", kTwoCats);
    Choose("b.txt", kTwoCats);
    Choose("c.txt", kTwoCats);
    // Room for three lines of 100 characters.
    ChangeConcSettings([&](TConcSettingsRec32& s) { s.SetCharactersToSaveOnDisk(100); });
    // One line is reckoned at 480 + 2 * 100 = 680, so the budget is 3 * 680 + 10 = 2050. Three
    // lines take 2040 and fit; a fourth would need 2720. The first text gives two lines and the
    // second gives one before the run stops.
    SetRunMemoryBudget(3 * (480 + 2 * 100) + 10);
    auto doc = NewDocument();
    EXPECT_FALSE(Run(*doc, {u"cat"}));
    // The budget is set through a free function and not on the document, so it is put back before
    // the checks, where a failed assertion could leave the test early.
    SetRunMemoryBudget(0);
    EXPECT_EQ(doc->ConcordanceList().Count(), 3);
    EXPECT_TRUE(doc->ConcordanceList().MemoryLimitReached());
    EXPECT_NE(doc->RunFailure().find(u"would need more than"), UnicodeString::npos) << UnicodeToUTF8(doc->RunFailure());
    // The text in which the budget ran out counts as read; the third is never reached. Unlike the
    // limit on entries, which lets the run go on and succeed, this one ends it with false and a
    // message.
    EXPECT_EQ(doc->TextsRead(), 2);
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_NE(fDialogs->Asked[0].Request.Text.find(u"memory"), UnicodeString::npos);
}

TEST_F(TDocumentTest, AStopDuringTheThirdOfFiveTextsKeepsAUsableDocument) {
    for (int i = 1; i <= 5; ++i)
        Choose("t" + std::to_string(i) + ".txt", kTwoCats);
    TRecordingDocument doc;
    // The stop comes while the third text is being searched, after its first line.
    SetYieldHook([&doc] {
        // Two texts give 2 + 2 = 4 lines, so a count of 5 is first seen while the third text is
        // being searched. The test is for at least 5, since the hook may not be called after every
        // single line.
        if (doc.ConcordanceList().Count() >= 5)
            SetPanicMode(1);
    });
    // A stop by the user is not a failure: the run still returns true and goes on to the notes and
    // the derived lists.
    ASSERT_TRUE(Run(doc, {u"cat"}));
    // The hook holds a reference to the local document, so it is removed once the run is over.
    SetYieldHook({});

    EXPECT_EQ(doc.Filenames().Count(), 3);
    EXPECT_EQ(ExtractName(doc.SourceFileName(3)), u"t3.txt");
    EXPECT_GE(doc.ConcordanceList().Count(), 5);
    // Index 3 is the fourth text, which the run never reached. The third, though cut short, counts
    // as read and keeps its source file number because it had already given a line.
    EXPECT_EQ(fChosen.GetFileRec(3).words(), kUnread);
    EXPECT_TRUE(doc.RunWasStopped());
    EXPECT_EQ(doc.TextsRead(), 3);
    // The derived lists are computed from the lines found so far.
    ASSERT_FALSE(doc.lines_at_compute.empty());
    EXPECT_EQ(doc.lines_at_compute.front(), doc.ConcordanceList().Count());
    EXPECT_EQ(NotesWith(doc, Format(_QBRunStoppedAfterNOfM, {3, 5})).size(), 1u);
    EXPECT_EQ(Global_Busy_Dont_Show_Data(), 0);
    EXPECT_FALSE(doc.ConcordanceList().ListBusy());
}

// The settings files are looked at once for a whole run: a change that another process makes to
// the settings file while the run reads its texts is seen once the run is over, not by the
// settings the run asks for meanwhile.
TEST_F(TDocumentTest, ARunLooksAtTheSettingsFileOnceAndSeesAnotherProcesssChangeAfterIt) {
    for (int i = 1; i <= 3; ++i)
        Choose("t" + std::to_string(i) + ".txt", kTwoCats);
    // The item must be unchecked at the start, or the checks during and after the run would prove
    // nothing.
    ASSERT_FALSE(GetMenuItemChecked(46));
    // A second store on the same file plays the other process. It writes to the file without going
    // through the settings that the run itself uses.
    TSettingsStore other_process(UnicodeFromPath(fTemp.Path() / "settings.ini"));
    ASSERT_TRUE(other_process.Load());
    int32_t yields = 0;
    int32_t seen_during_run = 0;
    SetYieldHook([&] {
        // The change is written at the first yield only, and every yield, including that one, then
        // asks for the setting. A failed assertion in here leaves only the lambda, not the test.
        if (yields++ == 0) {
            ASSERT_TRUE(other_process.SetValue("menu", "checked", u"46"));
        }
        if (GetMenuItemChecked(46))
            ++seen_during_run;
    });
    TRecordingDocument doc;
    ASSERT_TRUE(Run(doc, {u"cat"}));
    SetYieldHook({});
    // At least two yields are needed, so that the setting is also asked for at a later point than
    // the one where the file was changed.
    EXPECT_GT(yields, 1);
    EXPECT_EQ(seen_during_run, 0);
    // This also shows that the other store's change did reach the file, so the zero above comes
    // from the run not looking and not from a write that was lost.
    EXPECT_TRUE(GetMenuItemChecked(46));
}

// Stops the run when the overall progress reaches a percentage (the start of a text).
class TStopAtPercentSink : public TProgressSink {
public:
    explicit TStopAtPercentSink(int32_t percent) : fPercent(percent) {}
    void Report(TProgressKind kind, const tProgressParams& params, TShellOrTool) override {
        // The comparison is exact, so the percentage has to be one that the run really reports.
        // With four texts that is 50 after two of them.
        if (kind == TProgressKind::OverallPercent && params.OverallPercent() == fPercent)
            SetPanicMode(1);
    }
    void Hide(TShellOrTool) override {}
    void ReportError(TProgressKind, UnicodeStringView) override {}

private:
    int32_t fPercent;
};

// With four texts, 50 percent is reached when the third begins. The first two have given 2 + 2 = 4
// lines and two source files. The third is cut off before any hit, which says nothing about its
// content, so it must not be listed as a text without lines.
TEST_F(TDocumentTest, ATextCutShortByAStopIsNotCountedAsWithoutLines) {
    Choose("t1.txt", kTwoCats);
    Choose("t2.txt", kTwoCats);
    Choose("t3.txt", kTwoCats);
    Choose("t4.txt", kTwoCats);
    SetProgressSink(std::make_unique<TStopAtPercentSink>(50));
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"cat"}));
    SetProgressSink(nullptr);

    EXPECT_EQ(doc->ConcordanceList().Count(), 4);
    EXPECT_EQ(doc->Filenames().Count(), 2);
    EXPECT_EQ(doc->UnusedFiles.Count(), 0);
    EXPECT_EQ(doc->NotFoundFiles.Count(), 0);
    EXPECT_TRUE(doc->RunWasStopped());
}

TEST_F(TDocumentTest, AnUnreadableTextIsSkippedNamedAndTheRunGoesOn) {
    Choose("a.txt", kTwoCats);
    const UnicodeString deleted = Choose("b.txt", kTwoCats);
    const UnicodeString locked = Choose("c.txt", kTwoCats);
    Choose("d.txt", kTwoCats);
    // The file is deleted after it was chosen, so the run meets a text that is in the list but no
    // longer on disk.
    fs::remove(PathFromUnicode(deleted));
    // Permission denied binds every user but the superuser.
    const bool can_lock = ::geteuid() != 0;
    if (can_lock)
        fs::permissions(PathFromUnicode(locked), fs::perms::none, fs::perm_options::replace);
    // Declared before the document, whose callback holds a reference to it, so that it is
    // destroyed after the document.
    std::vector<UnicodeString> told;
    auto doc = std::make_unique<T_WholePhraselHolder>(
        TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
        [&told](const TChosenFileDetailsFullRec& d) { told.push_back(d.short_name); }, kConcordanceListType,
        false, false, nullptr, nullptr);
    // EXPECT and not ASSERT, so that a failed run still reaches the lines that give the locked
    // file its permissions back.
    EXPECT_TRUE(Run(*doc, {u"cat"}));
    if (can_lock)
        fs::permissions(PathFromUnicode(locked), fs::perms::owner_all, fs::perm_options::replace);

    const size_t skipped = can_lock ? 2 : 1;
    EXPECT_TRUE(fDialogs->Asked.empty());
    EXPECT_TRUE(doc->RunFailure().empty());
    ASSERT_EQ(doc->UnreadableTexts().size(), skipped);
    EXPECT_NE(doc->UnreadableTexts()[0].find(u"b.txt"), UnicodeString::npos);
    EXPECT_EQ(told.size(), skipped);
    EXPECT_EQ(doc->dudfiles.Count(), static_cast<int32_t>(skipped));
    // Skipped texts do not count as read: 4 - 2 = 2, or 3 when the file could not be locked. Each
    // text that was read gives two lines, so 4 or 6 lines are expected below.
    EXPECT_EQ(doc->TextsRead(), static_cast<int32_t>(4 - skipped));
    EXPECT_EQ(fChosen.GetFileRec(1).words(), kUnread);
    // The texts after it were searched.
    EXPECT_EQ(doc->ConcordanceList().Count(), static_cast<int32_t>(2 * (4 - skipped)));
    // Numbering starts at 1 and has no gaps for skipped texts, so the count is also the number of
    // the last source file.
    EXPECT_EQ(ExtractName(doc->SourceFileName(doc->Filenames().Count())), u"d.txt");
    // Not a text without hits, but named in the notes.
    EXPECT_EQ(doc->UnusedFiles.Count(), 0);
    EXPECT_EQ(NotesWith(*doc, Format(_QBTextSkippedX, {doc->UnreadableTexts()[0]})).size(), 1u);
    EXPECT_EQ(NotesWith(*doc, Format(_QBBasedOnNmanyFiles, {static_cast<double>(4 - skipped)})).size(), 1u);
    EXPECT_EQ(Global_Busy_Dont_Show_Data(), 0);
}

// Running out of memory is treated differently from an unreadable text: it ends the run, shows one
// message and makes the run return false, and the text is not put among the unreadable ones. What
// the earlier texts gave is still finished off with notes and hit counts.
TEST_F(TDocumentTest, RunningOutOfMemoryStopsTheRunIsReportedAndLeavesTheLinesFoundSoFar) {
    Choose("a.txt", kTwoCats);
    Choose("b.txt", kTwoCats);
    Choose("c.txt", kTwoCats);
    auto doc = NewDocument();
    // Memory runs out once, while the second text is read.
    bool thrown = false;
    SetYieldHook([&thrown] {
        // The progress message ends with the name of the text being read, which lets the hook pick
        // the second one. The thrown flag limits the exception to one, since later yields could
        // still see the same message while the run is being wrapped up.
        if (!thrown && ProgressObject().Params().LongMessage().ends_with(u"b.txt")) {
            thrown = true;
            throw std::bad_alloc();
        }
    });
    EXPECT_FALSE(Run(*doc, {u"cat"}));
    SetYieldHook({});

    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_NE(fDialogs->Asked[0].Request.Text.find(u"b.txt"), UnicodeString::npos);
    EXPECT_NE(doc->RunFailure().find(u"b.txt"), UnicodeString::npos);
    EXPECT_TRUE(doc->UnreadableTexts().empty());
    EXPECT_EQ(doc->TextsRead(), 2);
    EXPECT_EQ(fChosen.GetFileRec(2).words(), kUnread);
    // The lines of the first text stay, with their source file, notes and sort.
    EXPECT_EQ(doc->ConcordanceList().Count(), 2);
    ASSERT_EQ(doc->Filenames().Count(), 1);
    EXPECT_EQ(ExtractName(doc->SourceFileName(1)), u"a.txt");
    EXPECT_EQ(NotesWith(*doc, doc->RunFailure()).size(), 1u);
    EXPECT_EQ(NotesWith(*doc, Format(_QBNmanyConcordanceLinesFound, {2.0})).size(), 1u);
    EXPECT_EQ(doc->SearchWords().HitsFound(0), 2);
    EXPECT_EQ(Global_Busy_Dont_Show_Data(), 0);
}

// The text exists; the failure comes from the hook. With messages switched off the same failure
// must open no dialog and goes to the global failure text instead. The text that failed gets no
// source file number and is not taken for one without hits.
TEST_F(TDocumentTest, AFailureInARunWithoutMessagesGoesToTheFailureText) {
    Choose("gone.txt", kTwoCats);
    Global_run_without_error_messages() = true;
    auto doc = NewDocument();
    bool thrown = false;
    SetYieldHook([&thrown] {
        if (!thrown && ProgressObject().Params().LongMessage().ends_with(u"gone.txt")) {
            thrown = true;
            throw std::bad_alloc();
        }
    });
    EXPECT_FALSE(Run(*doc, {u"cat"}));
    SetYieldHook({});
    EXPECT_TRUE(fDialogs->Asked.empty());
    EXPECT_NE(Global_FailureMessage().find(u"gone.txt"), UnicodeString::npos);
    EXPECT_EQ(doc->Filenames().Count(), 0);
    EXPECT_EQ(doc->UnusedFiles.Count(), 0);
}

TEST_F(TDocumentTest, AChunkCutInsideAWordDoesNotStartANewWord) {
    struct TCase {
        std::string text;
        std::vector<int32_t> word_numbers; // of the lines of "abc*", in text order
        int32_t words;
    };
    std::string one_word;
    for (int i = 0; i < 100; ++i)
        one_word += "abc";
    std::string long_word;
    for (int i = 0; i < 30; ++i)
        long_word += "abc";
    const TCase cases[] = {
        // One unbroken word over five chunks of 60 bytes, each of which begins with "abc".
        {one_word, {1}, 1},
        // Cut after byte 60, inside the second word; the words after the cut keep their numbers.
        {"on " + long_word + " two abc three", {2, 4}, 5},
    };
    // The destructor puts the chunk size back on every way out, including a failed ASSERT in the
    // loop, so the small chunks cannot leak into other tests.
    struct TChunkSizeScope {
        TChunkSizeScope() { SetChunkSizeForTests(60); }
        ~TChunkSizeScope() { SetChunkSizeForTests(0); }
    } small_chunks;
    for (const TCase& c : cases) {
        fChosen.ClearThem();
        Choose("unbroken.txt", c.text);
        auto doc = NewDocument();
        ASSERT_TRUE(Run(*doc, {u"abc*"}));
        std::vector<int32_t> numbers;
        for (int32_t row = 0; row < doc->ConcordanceList().Count(); ++row)
            numbers.push_back(doc->ConcordanceList().Line(row)->data().word_num);
        // The rows are in the order of the first sort, not of the text. Word numbers rise through
        // the text, so sorting them restores the text order that the cases are written in.
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, c.word_numbers) << c.text;
        EXPECT_EQ(fChosen.GetFileRec(0).words(), c.words) << c.text;
    }
}

// An exception from the post-pass is not turned into a message as one during reading is: it passes
// through Run to the caller. The busy count must still be back at 0 on that way out.
TEST_F(TDocumentTest, AnExceptionAfterTheTextsStillClearsTheBusyFlag) {
    Choose("a.txt", kTwoCats);
    TRecordingDocument doc;
    doc.throw_in_collocates = true;
    EXPECT_THROW(Run(doc, {u"cat"}), std::runtime_error);
    EXPECT_EQ(Global_Busy_Dont_Show_Data(), 0);
}

TEST_F(TDocumentTest, NoChosenTextGivesFalse) {
    auto doc = NewDocument();
    EXPECT_FALSE(Run(*doc, {u"cat"}));
    EXPECT_EQ(Global_Busy_Dont_Show_Data(), 0);
    EXPECT_EQ(doc->ConcordanceList().Count(), 0);
}

// Three cats and two dogs make five lines, so the shares are 3 / 5 = 60 and 2 / 5 = 40 percent.
// With a single search word the share would only repeat the total, and no such note is expected.
TEST_F(TDocumentTest, TheNotesGiveLinesPerSearchWordOnlyForMoreThanOneWord) {
    Choose("a.txt", "cat dog cat mat cat dog.\n");
    {
        auto doc = NewDocument();
        ASSERT_TRUE(Run(*doc, {u"cat", u"dog"}));
        ASSERT_EQ(doc->ConcordanceList().Count(), 5);
        EXPECT_EQ(doc->SearchWords().HitsFound(0), 3);
        EXPECT_EQ(doc->SearchWords().HitsFound(1), 2);
        EXPECT_EQ(NotesWith(*doc, Format(_QBNmanyConcordanceLinesFound, {5.0})).size(), 1u);
        const auto cat =
            NotesWith(*doc, Format(_QBNmanyConcordanceLinesFoundForXPercent, {3.0, u"cat", 60.0}));
        const auto dog =
            NotesWith(*doc, Format(_QBNmanyConcordanceLinesFoundForXPercent, {2.0, u"dog", 40.0}));
        ASSERT_EQ(cat.size(), 1u);
        EXPECT_EQ(cat[0][0], u'\t');
        EXPECT_EQ(dog.size(), 1u);
    }
    {
        auto doc = NewDocument();
        ASSERT_TRUE(Run(*doc, {u"cat"}));
        EXPECT_TRUE(NotesWith(*doc, u"concordance lines found for").empty());
    }
}

TEST_F(TDocumentTest, TheFirstSortRunsEachWayByItsCode) {
    Choose("a.txt", "cat one bat two cat three bat four ant five.\n");
    struct TCase {
        uint8_t code;
        bool ascending;
    };
    for (const TCase& c : {TCase{5, true}, TCase{kConcSortWordNumber, false}}) {
        SCOPED_TRACE(static_cast<int>(c.code));
        ChangeConcSettings([&](TConcSettingsRec32& s) {
            s.Setsort_codes(0, c.code);
            // The later stages are switched off so that the order depends on the first code alone.
            s.Setsort_stage_used(1, false);
            s.Setsort_stage_used(2, false);
        });
        auto doc = NewDocument();
        ASSERT_TRUE(Run(*doc, {u"cat", u"bat", u"ant"}));
        const TConcordanceList& list = doc->ConcordanceList();
        ASSERT_EQ(list.Count(), 5);
        for (int32_t row = 1; row < list.Count(); ++row) {
            const TPhraselEntryRec& before = list.Line(row - 1)->data();
            const TPhraselEntryRec& after = list.Line(row)->data();
            // Code 5 is checked on the text of the hit, cut out of the line by its start and
            // length. Equal hits occur (two cats, two bats), so neighbours may be equal. Word
            // numbers are unique within the one text, so there the order must be strict: 9, 7, 5,
            // 3, 1.
            if (c.code == 5) {
                const UnicodeString a = before.conc_line.Substr(before.midpoint, before.hit_characters);
                const UnicodeString b = after.conc_line.Substr(after.midpoint, after.hit_characters);
                EXPECT_LE(a, b);
            } else {
                EXPECT_GT(before.word_num, after.word_num);
            }
        }
        // The next sort on the same keys runs the other way.
        EXPECT_EQ(list.GetSortAscends(0), !c.ascending);
    }
}

// The hits are cat 1, bat 3, cat 5, bat 7 and cat 9. Sorted by hit text and then by falling word
// number they give bat 7, bat 3, cat 9, cat 5, cat 1. The third stage never has to decide, as no
// two word numbers are equal.
TEST_F(TDocumentTest, TheFirstSortUsesEveryStageAndClearsNone) {
    Choose("a.txt", "cat one bat two cat three bat four cat five.\n");
    ChangeConcSettings([](TConcSettingsRec32& s) {
        s.Setsort_codes(0, 5);
        s.Setsort_codes(1, kConcSortWordNumber);
        s.Setsort_codes(2, kConcSortLine);
        for (int32_t stage = 0; stage < kConcSortStages; ++stage)
            s.Setsort_stage_used(stage, true);
    });
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"cat", u"bat"}));
    const TConcordanceList& list = doc->ConcordanceList();
    ASSERT_EQ(list.Count(), 5);
    // bat, bat, cat, cat, cat; within a word the later word first (word numbers descend).
    std::vector<int32_t> sw;
    for (int32_t row = 0; row < list.Count(); ++row)
        sw.push_back(list.Line(row)->data().sw_number);
    // Search words are numbered from 0 in the order they were given, so cat is 0 and bat is 1,
    // although bat sorts first.
    EXPECT_EQ(sw, (std::vector<int32_t>{1, 1, 0, 0, 0}));
    EXPECT_GT(list.Line(0)->data().word_num, list.Line(1)->data().word_num);
    EXPECT_GT(list.Line(2)->data().word_num, list.Line(3)->data().word_num);
    EXPECT_GT(list.Line(3)->data().word_num, list.Line(4)->data().word_num);
    // Sorting must leave the stage flags in the document's own settings as they were chosen.
    for (int32_t stage = 0; stage < kConcSortStages; ++stage)
        EXPECT_TRUE(doc->Settings().sort_stage_used(stage)) << stage;
}

TEST_F(TDocumentTest, TheSuggestedFileNameStaysAnOrdinaryName) {
    Choose("a.txt", kTwoCats);
    auto doc = NewDocument();
    // The search word goes into the suggested name, so one shaped like a relative path is used to
    // check that no separator and no leading dot gets through.
    ASSERT_TRUE(Run(*doc, {u"../../x/cat"}));
    const UnicodeString& name = doc->SuggestedFilename();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find(u'/'), UnicodeString::npos);
    EXPECT_NE(name.front(), u'.');
    // Passing the name through the filter once more changes nothing, which means it was already
    // acceptable as a whole.
    EXPECT_EQ(name, AcceptableFilename(name));
}

TEST_F(TDocumentTest, ThePostPassComputesTheDerivedListsInOrder) {
    Choose("a.txt", kTwoCats);
    struct TCase {
        bool jumping;
        bool fast;
        std::vector<UnicodeString> events;
    };
    // A jumping run leaves out only the plot. Minimal processing leaves out every derived list and
    // says so in one note.
    const TCase cases[] = {
        {false, false, {u"collocates, clusters, patterns", u"plot", u"timeline"}},
        {true, false, {u"collocates, clusters, patterns", u"timeline"}},
        {false, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.events.size());
        // Set in every pass, also to false, because the setting is not part of the document and
        // would carry over from the case before.
        SetFastMinimalProcessing(kToolConcordance, c.fast);
        TRecordingDocument doc;
        ASSERT_TRUE(Run(doc, {u"cat"}, bm_no_batch, c.jumping));
        EXPECT_EQ(doc.events, c.events);
        EXPECT_FALSE(doc.CollocatesComputed());
        EXPECT_EQ(NotesWith(doc, _QBMinimalProcessing).size(), c.fast ? 1u : 0u);
    }
}

TEST_F(TDocumentTest, OneResultPerTextHoldsOnlyItsOwnTextAndItsDerivedLists) {
    BatchProcedures().BatchRootFolder = UnicodeFromPath(fTemp.Path() / "batch");
    Choose("a.txt", kTwoCats);
    Choose("b.txt", kNoCat);
    Choose("c.txt", "One cat only, in a longer text of words.\n");
    TRecordingDocument doc;
    ASSERT_TRUE(Run(doc, {u"cat"}, bm_one_file_individual_results));

    // Each text's lists are computed before its result is saved, on its own lines.
    ASSERT_EQ(doc.saves.size(), 2u);
    ASSERT_EQ(doc.events.size(), 8u);
    EXPECT_EQ(doc.events[3], u"save");
    EXPECT_EQ(doc.events[7], u"save");
    EXPECT_EQ(doc.lines_at_compute.front(), 2);
    EXPECT_EQ(doc.lines_at_compute.back(), 1);

    EXPECT_EQ(doc.saves[0].lines, 2);
    ASSERT_EQ(doc.saves[0].files.size(), 1u);
    EXPECT_EQ(ExtractName(doc.saves[0].files[0]), u"a.txt");
    EXPECT_EQ(doc.saves[0].words, fChosen.GetFileRec(0).words());
    EXPECT_EQ(doc.saves[1].lines, 1);
    ASSERT_EQ(doc.saves[1].files.size(), 1u);
    EXPECT_EQ(ExtractName(doc.saves[1].files[0]), u"c.txt");
    // b.txt was read between the two results, yet it must not turn up as an unused file in the
    // result of c.txt.
    EXPECT_EQ(doc.saves[1].unused, 0);
    EXPECT_EQ(doc.saves[1].words, fChosen.GetFileRec(2).words());
    // The two texts differ in length on purpose. With equal word counts, a count carried over from
    // the first result could pass unnoticed.
    EXPECT_NE(doc.saves[0].words, doc.saves[1].words);
    EXPECT_EQ(BatchProcedures().files_saved, 2);
    EXPECT_EQ(doc.BatchSavednames.Count(), 2);
    for (int32_t i = 0; i < doc.BatchSavednames.Count(); ++i)
        EXPECT_TRUE(DriveAndFileExist(doc.BatchSavednames[i]));
    // The lines are cleared after the last result as well, so the document ends the run empty.
    EXPECT_EQ(doc.ConcordanceList().Count(), 0);
}

TEST_F(TDocumentTest, TheDocumentsSearchWordsAreTheDistinctTypedWords) {
    TSearchWordItems items;
    items.AddASearchWord(u"cat");
    items.AddASearchWord(u"dog");
    auto doc = NewDocument();
    doc->CopySearchWordItemsToFSWSEtc(items);
    ASSERT_EQ(doc->SearchWords().Count(), 2);
    EXPECT_EQ(doc->SearchWords().SearchWordPointer(1)->typed_in_widestr, u"dog");
    // Copying again replaces them.
    TSearchWordItems other;
    other.AddASearchWord(u"mat");
    doc->CopySearchWordItemsToFSWSEtc(other);
    // One word and not three: the copy replaces the earlier words and does not add to them.
    ASSERT_EQ(doc->SearchWords().Count(), 1);
    EXPECT_EQ(doc->SearchWords().SearchWordPointer(0)->typed_in_widestr, u"mat");
}

} // namespace
} // namespace phrasel::testing
