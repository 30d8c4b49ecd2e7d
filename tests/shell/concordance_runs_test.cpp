// Tests of the concordance runs of the main window on a tiny real corpus: one run (no texts, no
// lines, the limit box, an unreadable text), the text batch zipped and opened in the chooser, the
// search-word batch (file names, a failing word, stop levels and the level after it), the
// handed-over word, other tools' requests (case-sensitive words, context words text by text), the
// busy guard and stop codes during a run, and the sample-line timer.

#include "shell/concordance_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/stored_file_rec.h"
#include "engine/run_workers.h"
#include "platform/batch_procs.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/zipfile.h"
#include "shell/command_router.h"
#include "shell/tool_file_routines.h"
#include "shell/tool_messages.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

// Turns wide text into UTF-8, so that comparisons print readable text when they fail.
std::string N(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}

// A window without a screen. It keeps the caption, the posted codes and the refresh calls for the
// tests and ignores the rest; there is no current grid and the notes are empty and unmodified.
class TRunWindow : public TFileWindowPort {
public:
    void SetCaption(UnicodeStringView c) override { caption = UnicodeString(c); }
    int32_t ClientHeight() const override { return 480; }
    int32_t ClientWidth() const override { return 640; }
    void SetClientSize(int32_t, int32_t) override {}
    void SetBusyCursor(bool) override {}
    UnicodeString NotesText() const override { return {}; }
    void SetNotesText(UnicodeStringView) override {}
    bool NotesModified() const override { return false; }
    void SetNotesModified(bool) override {}
    void PostToController(uint16_t code) override { posted.push_back(code); }
    void ShowProgress(UnicodeStringView) override {}
    void HideProgress() override {}
    // Keeps the argument of every refresh in order: the tests expect false after a run without
    // lines and true after one that shows its document.
    void RefreshToolState(bool after_new_data) override { refreshed.push_back(after_new_data); }
    void SetAnyMenuItemsChecked() override {}
    void ShowTagColourChooser() override {}
    TQBAdvStringGrid* CurrentGrid() override { return nullptr; }
    void UnbindDocumentLists() override {}
    void OpenFileDone() override {}
    void ShowGettingStarted() override {}

    UnicodeString caption;
    std::vector<uint16_t> posted;
    std::vector<bool> refreshed;
};

// Both dialogs answer false, as if the user had cancelled, so a test cannot open or save through a
// dialog by accident.
class TNoFileDialogs : public TResultFileDialogs {
public:
    void SetUpOpenDialog(const TFileDialogSetUp&) override {}
    void SetUpSaveDialog(const TFileDialogSetUp&) override {}
    UnicodeString SaveDialogFolder() const override { return {}; }
    bool RunOpenDialog(UnicodeStringView, UnicodeStringView, UnicodeString&) override { return false; }
    bool RunSaveDialog(UnicodeStringView, UnicodeString&) override { return false; }
};

// Stands in for the archive chooser: it notes which archive was offered and reports success
// without calling the callback, so no entry is opened.
class TRecordingChooser : public TBatchChooserPort {
public:
    bool OpenAZipAndChoose(const TQBStored_File_rec& archive,
                           std::function<bool(const TBatchEntry&, int32_t)>) override {
        shown = archive;
        return true;
    }
    // Empty until the chooser is called, which lets a test tell "not offered" from "offered".
    std::optional<TQBStored_File_rec> shown;
};

// A document that tells, as it goes, how many lines it held.
class TCountedDocument : public T_WholePhraselHolder {
public:
    // Only a reference to the vector is kept, so the vector must outlive the document.
    explicit TCountedDocument(std::vector<int32_t>& counts)
        : T_WholePhraselHolder({}, {}, {}, kConcordanceListType, false, false, nullptr, nullptr),
          fCounts(counts) {}
    // The count is taken in this destructor because the base class, which holds the list, is still
    // whole here. In a batch the documents come and go one after another, so the numbers end up in
    // the order of the words.
    ~TCountedDocument() override { fCounts.push_back(ConcordanceList().Count()); }

private:
    std::vector<int32_t>& fCounts;
};

// Most expected counts rest on these two texts. kCats has "cat" twice and no "dog"; kDogs has
// "dog" twice and no "cat". Each has "the" twice when case is ignored.
constexpr const char* kCats = "The cat sat on the mat. A black cat ran.\n";
constexpr const char* kDogs = "A dog barked at the gate and the dog slept.\n";

class ConcordanceRunsTest : public phrasel::testing::TDocumentTest {
protected:
    // Builds the runs object on real documents and files in a temporary folder, and replaces the
    // window, the dialogs, the chooser and the user's answers with fakes.
    void SetUp() override {
        TDocumentTest::SetUp();
        ResetFileRoutinesForTests();
        // The factory given here makes plain documents for the file routines. Runs take theirs
        // from MakeDocument in the port below, so only those are counted in fCounts.
        fFiles = std::make_unique<TResultFileOpenSave>(
            kToolConcordance, fWindow, fFileDialogs,
            [](TListType type) -> std::unique_ptr<TQuillBenchholder> {
                return std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{},
                                                              TOnMainListEntriesKnown{}, TOnFileInformation{},
                                                              type, false, false, nullptr, nullptr);
            },
            &fChooser);
        fSetup = std::make_unique<TBatchProcessSetupModel>(kToolConcordance);
        // Answers that there is room, so a batch does not depend on the disk of the machine that
        // runs the test.
        fSetup->OnCheckDiskSpace = [](UnicodeStringView, int64_t) { return true; };
        const fs::path zip_temp = fTemp.Path() / "zip-temp";
        fs::create_directories(zip_temp);
        SetTempZipFolder(UnicodeFromPath(zip_temp));
        fBatchFolder = UnicodeFromPath(fTemp.Path() / "batch");

        TConcordanceRunsPort port;
        port.ChosenTexts = &fChosen;
        port.Wizard.SearchWordItems = &fWords;
        port.Wizard.ContextWordItems = &fContext;
        port.BatchSetup = fSetup.get();
        // Plays the user at the batch set-up form. With fAcceptBatch it fills in the folder and
        // the zip choice and presses OK, otherwise it closes the form. It has to do one or the
        // other, since this is the call in which the batch waits for its answer.
        port.WaitForEvents = [this] {
            ++fWaits;
            if (fAcceptBatch) {
                fSetup->FolderName = fBatchFolder;
                fSetup->ZipToo = fZipToo;
                fSetup->OkClicked();
            } else {
                fSetup->Hidden();
            }
        };
        port.ShowBatchSetup = [this](bool visible) { fSetupShown.push_back(visible); };
        port.SetTimerInterval = [this](int32_t ms) { fIntervals.push_back(ms); };
        // Keeps the sample line and then runs fSamplesThen, with which a test lets the user act,
        // for example stop, at the moment the line appears.
        port.ShowProgressMessage = [this](int32_t, UnicodeStringView sample) {
            fSamples.push_back(UnicodeString(sample));
            if (fSamplesThen)
                fSamplesThen();
        };
        port.AddToSearchWordBox = [this](UnicodeStringView word, bool) {
            fBox.push_back(UnicodeString(word));
        };
        port.SetCaption = [this](UnicodeStringView c) { fWindow.caption = UnicodeString(c); };
        port.Request = &fRequest;
        port.MakeDocument = [this]() -> std::unique_ptr<T_WholePhraselHolder> {
            return std::make_unique<TCountedDocument>(fCounts);
        };
        // The port holds pointers to fields of the fixture and the object gets references to
        // fFiles, fWindow and fGuard, so all of these must stay alive until fRuns is reset.
        fRuns = std::make_unique<TConcordanceRuns>(std::move(port), *fFiles, fWindow, fGuard);
    }
    // The order matters. fRuns goes first because it refers to fFiles and fSetup. fFiles must go
    // here and not with the fields: a document still open writes to fCounts when it is destroyed,
    // and fCounts, declared last, would be gone by then.
    void TearDown() override {
        fRuns.reset();
        fFiles.reset();
        fSetup.reset();
        // The thread and memory limits are not part of the fixture, so a test that changed them
        // would otherwise pass them on to the next.
        SetRunThreads(0);
        SetRunMemoryBudget(0);
        ResetFileRoutinesForTests();
        TDocumentTest::TearDown();
    }

    // Replaces the search words rather than adding to them. A word that is not accepted fails the
    // test, but the ASSERT leaves only this helper.
    void Words(std::initializer_list<UnicodeStringView> words) {
        fWords.Clear();
        for (UnicodeStringView w : words)
            ASSERT_TRUE(fWords.AddASearchWord(w));
    }
    // The cast is unchecked. It holds because both factories in SetUp make T_WholePhraselHolder
    // objects; a null document stays null.
    T_WholePhraselHolder* Shown() const { return static_cast<T_WholePhraselHolder*>(fFiles->Document()); }
    // Gives -1 without a document, which keeps "nothing shown" apart from a document with no
    // lines.
    int32_t ShownLines() const { return Shown() ? Shown()->ConcordanceList().Count() : -1; }
    // The texts of the boxes shown, in order.
    std::vector<UnicodeString> Boxes() const {
        std::vector<UnicodeString> texts;
        for (const auto& asked : fDialogs->Asked)
            texts.push_back(asked.Request.Text);
        return texts;
    }
    // Compares whole texts, so a message with a number in it has to be formatted before it is
    // passed in.
    bool BoxSaid(UnicodeStringView text) const {
        const auto boxes = Boxes();
        return std::find(boxes.begin(), boxes.end(), UnicodeString(text)) != boxes.end();
    }
    // Searches subfolders as well, so a file saved too deep would show up with a slash in its
    // name. The error code makes a missing folder give an empty list instead of an exception.
    // Sorting is needed because a directory has no fixed order.
    std::vector<std::string> BatchFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(PathFromUnicode(fBatchFolder), ec))
            if (e.is_regular_file())
                names.push_back(fs::relative(e.path(), PathFromUnicode(fBatchFolder)).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A request of the index tool holding the texts named, in that order.
    void RequestTexts(const std::vector<UnicodeString>& texts) {
        auto stats =
            std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(kToolConcordance));
        stats->SetGridHeadings(MakeDefaultGridHeaderList(kStatsListType));
        for (const UnicodeString& name : texts) {
            one_text_stats_rec rec;
            rec.filename = name;
            // The file has to be written before this is called, since file_size throws for a
            // missing one.
            rec.Settext_size(static_cast<int32_t>(fs::file_size(PathFromUnicode(name))));
            rec.Setstill_exists(1);
            stats->Add(std::make_unique<TStatsEntry>(rec, *stats, false));
        }
        // The request takes over the list. The position of a text in it is the number that
        // RequestItem's texts refer to, starting at 0.
        fRequest.TellPhraselStats = std::move(stats);
        fRequest.inclusions.Setinclude_stats(true);
    }
    TPhraselInfoRec& RequestItem(UnicodeStringView word, const std::vector<int32_t>& texts = {},
                                 const std::vector<UnicodeString>& context = {}) {
        // Builds one item of the request. Each text number goes in without a place inside the
        // text, so it only says which text to read.
        auto item = std::make_unique<TPhraselInfoClass>(&fRequest);
        item->data.word = UnicodeString(word);
        for (int32_t t : texts)
            item->data.jumplist.Add({t, kNoJumpPlace});
        for (const UnicodeString& c : context)
            item->data.context_words.Add(c);
        fRequest.Add(std::move(item));
        // The item now belongs to fRequest, so the reference returned is to the stored data. A
        // test can still change it, as the one for case-sensitive words does.
        return fRequest.Item(fRequest.Count() - 1).data;
    }

    TRunWindow fWindow;
    TNoFileDialogs fFileDialogs;
    TRecordingChooser fChooser;
    TBusyGuard fGuard;
    std::unique_ptr<TResultFileOpenSave> fFiles;
    std::unique_ptr<TBatchProcessSetupModel> fSetup;
    std::unique_ptr<TConcordanceRuns> fRuns;
    TSearchWordItems fWords;
    TContextWordItems fContext;
    TTellPhraselList fRequest{7, kToolConcordance};
    UnicodeString fBatchFolder;
    // By default the set-up form is accepted without a zip; tests change these two before they
    // start a batch.
    bool fAcceptBatch = true;
    bool fZipToo = false;
    int32_t fWaits = 0;
    std::vector<int32_t> fIntervals;
    std::vector<bool> fSetupShown;
    std::vector<UnicodeString> fSamples;
    std::function<void()> fSamplesThen;
    std::vector<UnicodeString> fBox;
    std::vector<int32_t> fCounts;
};

// ---- One run ----------------------------------------------------------------------------------------

TEST_F(ConcordanceRunsTest, WithoutTextsNothingHappensAndARequestSaysSo) {
    // There is a search word, so the missing texts are the one reason for the false answers.
    // StartRun is tried with 0, a single run, and with 1, the text batch.
    Words({u"cat"});
    EXPECT_FALSE(fRuns->MakeOneConcordance(fChosen, false));
    EXPECT_FALSE(fRuns->StartRun(0, kRunListType));
    EXPECT_FALSE(fRuns->StartRun(1, kRunListType));
    EXPECT_TRUE(fDialogs->Asked.empty());
    // No interval was set, so the timer for sample lines was not even started.
    EXPECT_TRUE(fIntervals.empty());
    EXPECT_EQ(fFiles->Document(), nullptr);
    // Another tool's request without texts is a message and a false answer, not an exception.
    RequestItem(u"cat");
    EXPECT_FALSE(fRuns->RunOtherToolRequest(fChosen, false));
    EXPECT_EQ(Boxes(), std::vector<UnicodeString>{UnicodeString(_QBErrorConcordance)});
}

TEST_F(ConcordanceRunsTest, ARunWithoutLinesSaysSoAndLeavesNoDocument) {
    Choose("a.txt", kDogs);
    Words({u"cat"});
    // Pretends that an earlier result is still known by name. After the empty run neither the
    // stored record nor the caption may hold that name, or a later save could go to the old file.
    StoredFileRec().filename = u"/old/name.conc";
    EXPECT_FALSE(fRuns->StartRun(0, kRunListType));
    EXPECT_EQ(Boxes(), std::vector<UnicodeString>{UnicodeString(_QBNoConcordanceEntriesFound)});
    EXPECT_EQ(fFiles->Document(), nullptr);
    EXPECT_TRUE(StoredFileRec().filename.empty());
    EXPECT_EQ(fWindow.caption.find(u"name.conc"), UnicodeString::npos);
    EXPECT_EQ(fWindow.refreshed, std::vector<bool>{false});
    // The timer is switched on for the run and off again with 0, even though nothing was found.
    EXPECT_EQ(fIntervals, (std::vector<int32_t>{kSampleLineIntervalMs, 0}));
    EXPECT_FALSE(fGuard.Busy());
    EXPECT_EQ(panic_mode(), 0);
}

TEST_F(ConcordanceRunsTest, ARunShowsItsLinesAndTheLimitBoxWhenALimitWasReached) {
    struct Case {
        int32_t limit;
        int32_t lines;
        bool box;
    };
    // Two copies of kCats give four lines. A limit of 1000 leaves them all and shows no box; a
    // limit of 3 cuts the result to three and does.
    for (const Case c : {Case{1000, 4, false}, Case{3, 3, true}}) {
        SCOPED_TRACE(c.limit);
        // Both rounds share the fixture, so the texts and boxes of the first have to go.
        // fWindow.posted is kept, and the count checked at the end of the loop grows from 1 to 2
        // for that reason.
        fChosen.ClearThem();
        fDialogs->Asked.clear();
        ChangeConcSettings([&](TConcSettingsRec32& s) { s.Setentries_wanted(c.limit); });
        Choose("a.txt", kCats);
        Choose("b.txt", kCats);
        Words({u"cat"});
        EXPECT_TRUE(fRuns->MakeOneConcordance(fChosen, false));
        EXPECT_EQ(ShownLines(), c.lines);
        EXPECT_EQ(BoxSaid(Format(_QBLimitOfConcordanceEntriesReached, {int64_t{c.limit}})), c.box);
        // The limit message is the only box allowed, so a run below the limit must be silent.
        EXPECT_EQ(fDialogs->Asked.size(), c.box ? 1u : 0u);
        EXPECT_EQ(fWindow.refreshed.back(), true);
        EXPECT_EQ(std::count(fWindow.posted.begin(), fWindow.posted.end(), kChosenTextsSavedCode),
                  static_cast<std::ptrdiff_t>(c.limit == 3 ? 2 : 1));
    }
}

TEST_F(ConcordanceRunsTest, AnUnreadableTextIsNamedOnceAndTheOtherTextsKeepTheirLines) {
    Choose("a.txt", kCats);
    const UnicodeString gone = Choose("b.txt", kCats);
    const UnicodeString also_gone = Choose("c.txt", kCats);
    Choose("d.txt", kCats);
    // The files are removed after they were chosen: their names stay in fChosen and the failure
    // comes up only when the run tries to read them.
    fs::remove(PathFromUnicode(gone));
    fs::remove(PathFromUnicode(also_gone));
    Words({u"cat"});
    EXPECT_TRUE(fRuns->MakeOneConcordance(fChosen, false));
    // Two lines each from a.txt and d.txt, so the run goes on to the text after the ones that
    // failed.
    EXPECT_EQ(ShownLines(), 4);
    // One message names both texts; nothing says that no line was found.
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    const UnicodeString& said = fDialogs->Asked[0].Request.Text;
    EXPECT_NE(said.find(u"b.txt"), UnicodeString::npos) << N(said);
    EXPECT_NE(said.find(u"c.txt"), UnicodeString::npos) << N(said);
    EXPECT_FALSE(BoxSaid(_QBNoConcordanceEntriesFound));
}

TEST_F(ConcordanceRunsTest, LinesFoundBeforeATextFailsAreShown) {
    // The second text's lines pass the memory budget: the run fails in it.
    Choose("a.txt", "one cat here.\n");
    Choose("b.txt", "cat cat cat cat cat and a cat.\n");
    Words({u"cat"});
    // One thread reads the texts one after the other, so the line of a.txt is already found when
    // b.txt runs out of room.
    SetRunThreads(1);
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    // Room for two or three lines.
    int64_t budget = 1;
    SetRunMemoryBudget(budget);
    // Doubles the budget from 1 until at least two lines fit. The size of a line depends on the
    // settings, so the figure is searched for instead of written down. The texts hold seven hits
    // together, more than that allows.
    while (LinesAllowedByMemory(settings.CharactersToSaveOnDisk()) < 2)
        SetRunMemoryBudget(budget *= 2);
    // The answer is true although a text failed: lines that were found count as a result, and the
    // failure is reported in a box.
    EXPECT_TRUE(fRuns->MakeOneConcordance(fChosen, false));
    // Only a lower bound, because how many lines are kept depends on where the budget ends.
    EXPECT_GE(ShownLines(), 1);
    EXPECT_FALSE(BoxSaid(_QBNoConcordanceEntriesFound));
    EXPECT_FALSE(fDialogs->Asked.empty());
}

TEST_F(ConcordanceRunsTest, WithoutAControllerARunsProgressGoesToTheWindowsStatusBar) {
    auto sink = std::make_unique<TRecordingProgressSink>();
    // Taken before the move, as the sink belongs to the library afterwards.
    TRecordingProgressSink* progress = sink.get();
    SetProgressSink(std::move(sink));
    Choose("a.txt", kCats);
    Choose("b.txt", kCats);
    Words({u"cat"});
    ASSERT_TRUE(fRuns->MakeOneConcordance(fChosen, false));
    // Makes sure that there are entries at all; an empty log would let the loop below pass without
    // checking anything.
    ASSERT_FALSE(progress->OfKind(TProgressKind::OverallPercent).empty());
    for (const auto& entry : progress->Entries)
        EXPECT_EQ(entry.Mode, TShellOrTool::Tool) << static_cast<int32_t>(entry.Kind);
    // The words read are shown, then the progress is hidden.
    EXPECT_EQ(progress->OfKind(TProgressKind::RunningWords).back().RunningWords,
              Shown()->Settings().words_processed());
    // The hiding has to be the very last entry, otherwise the status bar would keep showing
    // progress after the run.
    EXPECT_EQ(progress->Entries.back().Kind, TRecordingProgressSink::kHideKind);
}

// ---- The text batch -----------------------------------------------------------------------------------

TEST_F(ConcordanceRunsTest, ATextBatchSavesOneResultPerTextAndOffersTheArchiveInTheChooser) {
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip);
        // Clears what the round without the zip left on disk, so that its files cannot be taken
        // for results of the second round.
        fs::remove_all(PathFromUnicode(fBatchFolder));
        fChosen.ClearThem();
        fChooser.shown.reset();
        fSetupShown.clear();
        fZipToo = zip;
        Choose("a.txt", kCats);
        Choose("b.txt", kDogs);
        Choose("c.txt", kCats);
        Words({u"cat"});
        EXPECT_TRUE(fRuns->StartRun(1, kRunListType));
        EXPECT_EQ(fFiles->Document(), nullptr);
        EXPECT_FALSE(fSetup->Visible);
        // The set-up form is shown once and hidden once in each round.
        EXPECT_EQ(fSetupShown, (std::vector<bool>{true, false}));
        EXPECT_FALSE(fGuard.Busy());
        if (!zip) {
            // Three texts give two files: b.txt has no "cat", and the text batch saves nothing for
            // a text without lines.
            EXPECT_EQ(BatchFiles(), (std::vector<std::string>{"a.conc", "c.conc"}));
            EXPECT_FALSE(fChooser.shown);
            continue;
        }
        ASSERT_TRUE(fChooser.shown);
        // The record counts the three texts chosen, while the archive itself holds only the two
        // results that had lines.
        EXPECT_EQ(fChooser.shown->count, 3);
        EXPECT_EQ(fChooser.shown->list_type, kConcordanceListType);
        TZipFile archive;
        ASSERT_TRUE(archive.Open(fChooser.shown->filename, TZipFile::TOpenMode::zomRead));
        ASSERT_EQ(archive.EntryCount(), 2);
        EXPECT_EQ(N(archive.EntryName(0)), "a.conc");
        EXPECT_EQ(N(archive.EntryName(1)), "c.conc");
    }
}

TEST_F(ConcordanceRunsTest, ABatchWhoseSetUpIsClosedMakesNothing) {
    Choose("a.txt", kCats);
    Words({u"cat"});
    // The form is closed without OK. Both kinds of batch must then end with false, without files,
    // without a message and with the guard released.
    fAcceptBatch = false;
    for (const bool per_word : {false, true}) {
        EXPECT_FALSE(per_word ? fRuns->MakeSearchWordBatchConcordances(fChosen)
                              : fRuns->MakeTextBatchConcordances());
        // fWaits runs on over both rounds, so 1 and then 2 means that each batch waited exactly
        // once.
        EXPECT_EQ(fWaits, per_word ? 2 : 1);
        EXPECT_TRUE(BatchFiles().empty());
        EXPECT_FALSE(fGuard.Busy());
        EXPECT_TRUE(fDialogs->Asked.empty());
    }
}

// ---- The search-word batch -------------------------------------------------------------------------

TEST_F(ConcordanceRunsTest, ASearchWordBatchSavesEachWordsResultUnderAnAcceptableName) {
    Choose("a.txt", kCats);
    Choose("b.txt", kDogs);
    // Drops the codes posted so far, so the count at the end belongs to this batch alone.
    fWindow.posted.clear();
    Words({u"cat", u"dog", u"../../escape", u"the"});
    EXPECT_TRUE(fRuns->MakeSearchWordBatchConcordances(fChosen));
    // Every name stays in the batch folder, whatever the typed word held.
    const std::vector<std::string> files = BatchFiles();
    // Four words give four files, even though the third finds nothing. In this batch a word
    // without lines is saved as well, unlike a text without lines in the text batch.
    EXPECT_EQ(files.size(), 4u);
    EXPECT_NE(std::find(files.begin(), files.end(), "cat_.conc"), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "dog_.conc"), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "the_.conc"), files.end());
    // The names are relative to the batch folder, so a slash would mean that a word had created a
    // subfolder.
    for (const std::string& f : files)
        EXPECT_EQ(f.find('/'), std::string::npos) << f;
    EXPECT_FALSE(fs::exists(fTemp.Path() / "escape_.conc"));
    // One document for each word, in the order of the words: two lines for "cat", two for "dog",
    // none for the third, and four for "the", which occurs twice in each text.
    EXPECT_EQ(fCounts, (std::vector<int32_t>{2, 2, 0, 4}));
    // Nothing stays open; the zip box is unchecked and both boxes enabled again.
    EXPECT_EQ(fFiles->Document(), nullptr);
    EXPECT_FALSE(fSetup->ZipToo);
    EXPECT_TRUE(fSetup->ZipTooEnabled);
    EXPECT_TRUE(fSetup->KeepBothEnabled);
    // One code for each of the four runs.
    EXPECT_EQ(std::count(fWindow.posted.begin(), fWindow.posted.end(), kChosenTextsSavedCode), 4);
}

TEST_F(ConcordanceRunsTest, SearchWordBatchNamesAreMadeFitForTheFolder) {
    struct Case {
        const char16_t* typed;
        const char16_t* extension;
        const char16_t* name;
    };
    // In the third row the leading dots go and both slashes become underscores. In the last the
    // extension is treated too: "x" and the joining underscore are followed by "_.._y", so the
    // name has no separator left. The star is kept, and so are dots that do not begin the typed
    // word.
    const Case cases[] = {
        {u"cat", u".conc", u"/b/cat_.conc"},
        {u"cat*", u".concordance", u"/b/cat*_.conc"},
        {u"../up/and away", u".conc", u"/b/_up_and away_.conc"},
        {u"x", u"/../y", u"/b/x__.._y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(SearchWordBatchFilename(u"/b", c.typed, c.extension)), N(c.name)) << N(c.typed);
}

TEST_F(ConcordanceRunsTest, AFailingWordEndsTheSearchWordBatch) {
    // The text has one "alpha", three "cat" and one "dog", so with room for a single line the
    // first word succeeds and the second cannot.
    Choose("a.txt", "alpha beta, then cat and cat and cat, and a dog.\n");
    Words({u"alpha", u"cat", u"dog"});
    SetRunThreads(1);
    // One line fits in memory: the second word fails.
    SetRunMemoryBudget(1);
    EXPECT_FALSE(fRuns->MakeSearchWordBatchConcordances(fChosen));
    EXPECT_EQ(BatchFiles(), std::vector<std::string>{"alpha_.conc"});
    // Two documents were made, for "alpha" and "cat". A third would mean that the batch had gone
    // on to "dog" after the failure.
    EXPECT_EQ(fCounts.size(), 2u);
    EXPECT_FALSE(fDialogs->Asked.empty());
    EXPECT_EQ(panic_mode(), 0);
}

TEST_F(ConcordanceRunsTest, StopLevelsInASearchWordBatchAndTheLevelAfterIt) {
    struct Case {
        int32_t level;
        std::vector<std::string> files;
        std::vector<int32_t> counts;
    };
    // Each text has one hit for each word. At level 1 "alpha" keeps the line of its first text and
    // "cat" then gets all three. At level 2 the single line of "alpha" is still saved, but "cat"
    // is not started.
    const std::vector<Case> cases = {
        // The first word's run ends after its current text; the next word still runs.
        {1, {"alpha_.conc", "cat_.conc"}, {1, 3}},
        // The first word's run ends as soon as possible and the batch with it.
        {2, {"alpha_.conc"}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        fs::remove_all(PathFromUnicode(fBatchFolder));
        fChosen.ClearThem();
        fCounts.clear();
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            Choose(name, "alpha and a cat.\n");
        Words({u"alpha", u"cat"});
        // With one thread the other texts have not been begun when the stop arrives; with several,
        // the counts would depend on timing.
        SetRunThreads(1);
        // The stop comes at the first hit of the first word, in its first text: the timer ticks as
        // the word is announced and the user stops when the sample line shows.
        TNotifyFilenameAndMaxN announce = BatchProcedures().OnBatchFileNameAndMaxN;
        // Wraps the announcement of the batch. The condition picks the call that announces the
        // word itself, with -1 as the number, so the timer ticks once for "alpha" and not for
        // "cat".
        BatchProcedures().OnBatchFileNameAndMaxN = [&](UnicodeStringView name, UnicodeStringView process,
                                                       int32_t most) {
            if (most == -1 && ExtractFileName(name) == u"alpha")
                fRuns->Timer1Timer();
            // The former procedure is still called, so the batch behaves as it does without the
            // wrapper.
            announce(name, process, most);
        };
        fSamplesThen = [&] { SetPanicMode(c.level); };
        fRuns->MakeSearchWordBatchConcordances(fChosen);
        fSamplesThen = {};
        // Has to be put back: the procedures outlive this test, and the wrapper refers to locals
        // of the loop body.
        BatchProcedures().OnBatchFileNameAndMaxN = announce;
        EXPECT_EQ(BatchFiles(), c.files);
        EXPECT_EQ(fCounts, c.counts);
        // The level does not stay to end the next sort or statistics silently.
        EXPECT_EQ(panic_mode(), 0);
    }
}

// ---- Runs asked for from outside ---------------------------------------------------------------------

TEST_F(ConcordanceRunsTest, TheHandedOverWordIsTheOneSearchWordAndTheCaption) {
    Choose("a.txt", kCats);
    // These two words and the context word stand for what the user had typed before. The
    // handed-over word has to replace all of them.
    Words({u"dog", u"mat"});
    fContext.AddASearchWord(u"gate");
    SetTempWideString(u"black");
    EXPECT_TRUE(fRuns->ConcordanceOfHandedOverWord());
    EXPECT_EQ(fWords.Count(), 1);
    EXPECT_EQ(fContext.Count(), 0);
    // kCats has "black" once. It has no "gate", so a context word left in force would ask for
    // something the text cannot give.
    EXPECT_EQ(ShownLines(), 1);
    EXPECT_NE(fWindow.caption.find(u"black"), UnicodeString::npos) << N(fWindow.caption);
}

TEST_F(ConcordanceRunsTest, RequestWordsAreStrippedAndCaseSensitiveOnesWrapped) {
    struct Case {
        const char16_t* word;
        bool case_sensitive;
        const char16_t* searched;
        const char16_t* with_context;
    };
    // Runs of blanks shrink to one. The plain form puts "==" on both sides of a case-sensitive
    // word. The form for requests with context words leaves that out, so "Cat" stays "Cat", and
    // turns "#" into "*#*" whether or not the flag is set.
    const Case cases[] = {
        {u"cat", false, u"cat", u"cat"},    {u"black   cat", false, u"black cat", u"black cat"},
        {u"Cat", true, u"==Cat==", u"Cat"}, {u"#", false, u"#", u"*#*"},
        {u"#", true, u"==#==", u"*#*"},
    };
    for (const Case& c : cases) {
        TPhraselInfoRec item;
        item.word = c.word;
        item.Setcase_sensitive(c.case_sensitive);
        EXPECT_EQ(N(RequestItemSearchWord(item)), N(c.searched)) << N(c.word);
        EXPECT_EQ(N(ContextRequestSearchWord(item)), N(c.with_context)) << N(c.word);
    }
}

TEST_F(ConcordanceRunsTest, ACaseSensitiveRequestItemFindsOnlyItsCase) {
    Choose("a.txt", "Cat and cat and CAT.\n");
    // The flag is set through the reference that RequestItem returns, after the item has joined
    // the request.
    RequestItem(u"Cat").Setcase_sensitive(true);
    EXPECT_TRUE(fRuns->RunOtherToolRequest(fChosen, false));
    // The text has the word in three spellings and only the first matches.
    EXPECT_EQ(ShownLines(), 1);
    EXPECT_EQ(fBox, std::vector<UnicodeString>{u"==Cat=="});
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    // The settings keep the wrapped form as well, so the stored search word shows that case
    // mattered.
    EXPECT_EQ(N(settings.search_words()), "==Cat==");
}

TEST_F(ConcordanceRunsTest, ARequestWordWithABlankAsksWhetherToSkipPunctuation) {
    Choose("a.txt", "A black, cat and a black cat.\n");
    // Punctuation has to count at first; the Yes given below then shows up as a changed setting.
    ChangeConcSettings([](TConcSettingsRec32& s) { s.Setskip_punctuation(false); });
    RequestItem(u"black  cat");
    RequestItem(u"black cat");
    RequestItem(u"cat");
    // Only one answer is prepared, for the first word with a blank.
    fDialogs->Answers.push_back(TModalResult::Yes);
    EXPECT_TRUE(fRuns->RunOtherToolRequest(fChosen, false));
    // Asked once: the answer is kept for the second word; a word without a blank is never asked.
    EXPECT_EQ(Boxes(), std::vector<UnicodeString>{UnicodeString(_QBIgnorePunctuationInWordClusters)});
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    EXPECT_TRUE(settings.skip_punctuation());
    // All three words reach the box in the order of the request, the first with its double blank
    // reduced to one.
    EXPECT_EQ(fBox, (std::vector<UnicodeString>{u"black cat", u"black cat", u"cat"}));
}

// Here a text is chosen but the request has no item. The message differs from the one for missing
// texts in the first test.
TEST_F(ConcordanceRunsTest, ARequestWithoutAnyWordSaysSo) {
    Choose("a.txt", kCats);
    EXPECT_FALSE(fRuns->RunOtherToolRequest(fChosen, false));
    EXPECT_EQ(Boxes(), std::vector<UnicodeString>{UnicodeString(_QBNoDataConc)});
    EXPECT_EQ(fFiles->Document(), nullptr);
}

TEST_F(ConcordanceRunsTest, ARequestWithContextWordsIsSearchedTextByText) {
    // Filler that keeps the places apart. Without it "black" could count as near the white cat,
    // and "room" as near the 7.
    const std::string far = " and then for a long time nothing at all happened there until at last ";
    const UnicodeString a = WriteText("a.txt", "The black cat sat." + far + "a white cat ran." + far +
                                                   "Room 9 was empty." + far + "7 days.\n");
    const UnicodeString b = WriteText("b.txt", "A black cat again." + far + "And 12 more.\n");
    RequestTexts({a, b});
    fRequest.inclusions.Setinclude_context_words(true);
    fRequest.inclusions.Setinclude_jumps(true);
    // "cat" near "black", in both texts; "#" (numbers) near "room", in the first text only.
    RequestItem(u"cat", {0, 1}, {u"black"});
    RequestItem(u"#", {0}, {u"room"});
    fChosen.ClearThem();
    // A text outside the request, chosen to show that the request's own list is read and not the
    // user's choice.
    Choose("unused.txt", kDogs);
    EXPECT_TRUE(fRuns->RunOtherToolRequest(fChosen, true));
    T_WholePhraselHolder* doc = Shown();
    ASSERT_NE(doc, nullptr) << (Boxes().empty() ? std::string() : N(Boxes()[0]));
    // Each item's texts are read for it alone: b.txt's number is not near "room".
    EXPECT_EQ(doc->ConcordanceList().Count(), 3);
    EXPECT_FALSE(doc->CollocatesComputed());
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    // Both words are stored in one string with a slash between them, "#" in its plain form.
    EXPECT_EQ(N(settings.search_words()), "cat/#");
    EXPECT_NE(settings.context_flag(), 0);
    EXPECT_EQ(
        NotesWith(*doc, Format(_QBBasedOnNmanyFiles, {static_cast<double>(doc->Filenames().Count())})).size(),
        1u);
    EXPECT_TRUE(fDialogs->Asked.empty());
}

TEST_F(ConcordanceRunsTest, EachItemOfARequestWithContextWordsKeepsItsOwnWordAndLimit) {
    // The limit of 2 is small enough for either item to reach it: a.txt has "black cat" twice and
    // "black dog" twice, and b.txt has one more "black dog".
    ChangeConcSettings([](TConcSettingsRec32& s) { s.Setentries_wanted(2); });
    const UnicodeString a = WriteText("a.txt", "A black cat and a black dog, a black cat and a black dog.\n");
    const UnicodeString b = WriteText("b.txt", "The black dog.\n");
    RequestTexts({a, b});
    fRequest.inclusions.Setinclude_context_words(true);
    fRequest.inclusions.Setinclude_jumps(true);
    RequestItem(u"cat", {0}, {u"black"});
    RequestItem(u"dog", {0, 1}, {u"black"});
    Choose("unused.txt", kDogs);
    EXPECT_TRUE(fRuns->RunOtherToolRequest(fChosen, true));
    T_WholePhraselHolder* doc = Shown();
    ASSERT_NE(doc, nullptr);
    // The first item's lines do not use up the second's limit, and each line keeps its word.
    ASSERT_EQ(doc->ConcordanceList().Count(), 4);
    ASSERT_EQ(doc->SearchWords().Count(), 2);
    std::vector<std::string> words;
    for (int32_t r = 0; r < 4; ++r) {
        const TPhraselEntryRec& line = doc->ConcordanceList().Line(r)->data();
        // sw_number leads from a line to its search word, so each pair states the word and the
        // text of one line.
        words.push_back(N(doc->SearchWords().SearchWordPointer(line.sw_number)->typed_in_widestr) + " " +
                        N(FileOfLine(*doc, r)));
    }
    // Sorted because the test is about which lines there are, not about their order.
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::string>{"cat a.txt", "cat a.txt", "dog a.txt", "dog a.txt"}));
    // Each text is one source text, however many items read it.
    EXPECT_EQ(doc->Filenames().Count(), 1);
    EXPECT_TRUE(BoxSaid(Format(_QBLimitOfConcordanceEntriesReached, {int64_t{2}})));
}

TEST_F(ConcordanceRunsTest, ARequestWithContextWordsThatFindsNothingSaysSo) {
    // kDogs has neither "cat" nor "black", so the item reads its text and finds nothing.
    const UnicodeString a = WriteText("a.txt", kDogs);
    RequestTexts({a});
    fRequest.inclusions.Setinclude_context_words(true);
    fRequest.inclusions.Setinclude_jumps(true);
    RequestItem(u"cat", {0}, {u"black"});
    Choose("unused.txt", kDogs);
    EXPECT_FALSE(fRuns->RunOtherToolRequest(fChosen, true));
    // No empty document may stay open, and the one box is the same message that an ordinary run
    // without lines shows.
    EXPECT_EQ(fFiles->Document(), nullptr);
    EXPECT_EQ(Boxes(), std::vector<UnicodeString>{UnicodeString(_QBNoConcordanceEntriesFound)});
}

// ---- During a run -----------------------------------------------------------------------------------

TEST_F(ConcordanceRunsTest, DuringARunOnlyStopGetsThroughAndTheSampleLineFollowsTheTimer) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        Choose(name, kCats);
    Words({u"cat"});
    // With a single thread the three later texts have not been started when the stop arrives,
    // which makes the line count below exact.
    SetRunThreads(1);
    TCommandRouterPort router_port;
    // The shell takes every command here, so the refusal during the run can only come from the
    // guard, which the router shares with fRuns.
    router_port.ToolShellCommand = [](int32_t) { return true; };
    TCommandRouter router(router_port, fGuard);
    std::vector<TCommandOutcome> commands;
    std::vector<TControllerOutcome> codes;
    bool nested = false;
    int32_t yields = 0;
    TControllerPort controller;
    // Wired to the real stop level, so a code sent during the run does end it. OpenTempFile is
    // left empty because its code must be refused.
    controller.SetStopLevel = [](int32_t level) { SetPanicMode(level); };
    controller.OpenTempFile = [] {};
    // Passes the process's own user as sender and receiver, which gets every message past the user
    // check.
    const auto send = [&](uint16_t code) {
        TToolMessage m;
        m.message = WM_TOOL_CODE;
        m.wparam = PackCodeWord(4, code);
        return HandleControllerMessage(m, ::getuid(), ::getuid(), fGuard, controller);
    };
    // The first yield inside the engine's run: a command, a second run and a code that would
    // replace the document are refused; the timer ticks.
    SetYieldHook([&] {
        // The first test skips yields outside the engine's work. Because || stops early, yields
        // counts only those inside it, and only the first of them goes on.
        if (Global_Busy_Dont_Show_Data() == 0 || ++yields != 1)
            return;
        commands.push_back(router.HandleMenuCommand(3).outcome);
        // A second run from inside the first; it has to come back false without touching the
        // document being made.
        nested = fRuns->MakeOneConcordance(fChosen, false);
        codes.push_back(send(613));
        // One tick allows one sample line, which is why exactly one is expected at the end.
        fRuns->Timer1Timer();
    });
    // The sample line the tick let through; then the user stops at level 1.
    fSamplesThen = [&] { codes.push_back(send(6120)); };
    EXPECT_TRUE(fRuns->MakeOneConcordance(fChosen, false));
    // The hook refers to locals of this test, so it has to be removed before they go.
    SetYieldHook({});
    EXPECT_EQ(commands, std::vector<TCommandOutcome>{TCommandOutcome::Refused});
    EXPECT_FALSE(nested);
    // The order shows the two moments: 613 was sent at the yield and refused, and 6120 came later,
    // from the sample line, and was accepted in spite of the busy guard.
    EXPECT_EQ(codes,
              (std::vector<TControllerOutcome>{TControllerOutcome::RefusedBusy, TControllerOutcome::Done}));
    // The stop at level 1 came at the first text's first hit: that text was finished, the others
    // were not read.
    EXPECT_EQ(ShownLines(), 2);
    ASSERT_EQ(fSamples.size(), 1u);
    // rfind with position 0 tests for a beginning: the sample line must start with the dots.
    EXPECT_EQ(fSamples[0].rfind(u".... ", 0), 0u) << N(fSamples[0]);
    EXPECT_EQ(fRuns->TimerInterval(), 0);
    EXPECT_FALSE(fGuard.Busy());
    EXPECT_EQ(panic_mode(), 0);
    // After the run commands pass again.
    EXPECT_EQ(router.HandleMenuCommand(3).outcome, TCommandOutcome::Shell);
}

} // namespace
} // namespace phrasel
