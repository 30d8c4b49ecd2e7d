// The concordance run with its texts read on worker threads: whatever the number of threads, the
// lines, their order and the notes are those of a run on the main thread alone, also when a
// search word's limit ends the run in the middle, texts change the lines to UTF-16 part-way and
// large texts span many chunks; a stop asked for as a text's lines are merged keeps exactly the
// lines of the texts merged so far; the lists after the run are those of one thread. (Built also on its own under ThreadSanitizer.)

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/clusters.h"
#include "engine/collocates.h"
#include "engine/patterns.h"
#include "engine/run_workers.h"
#include "platform/messages.h"
#include "platform/settings_records.h"
#include "platform/streams.h"
#include "tests/engine/conc_document_test_support.h"
#include "text/tag_handler.h"
#include "text/text_reader.h"

namespace phrasel::testing {
namespace {

// An ASCII text as UTF-16 (little-endian) behind its byte-order mark.
std::string Utf16WithMark(const std::string& ascii) {
    std::string utf16 = "\xFF\xFE";
    for (char ch : ascii) {
        utf16.push_back(ch);
        utf16.push_back('\0');
    }
    return utf16;
}

// What a run found, timings aside.
struct TRunFindings {
    // Per line in list order: its text, source file, search word, word number, byte position.
    std::vector<std::tuple<UnicodeString, UnicodeString, int32_t, int32_t, uint32_t>> lines;
    std::vector<UnicodeString> notes;
    std::vector<UnicodeString> files;
    std::vector<int64_t> left_out;
    int32_t unused = 0;
    int32_t words = 0;
    // The collocates, clusters, patterns, plot and timeline as saved (compared by the tests that
    // ask), and whether the plot and the timeline were made.
    std::vector<std::string> derived;
    bool plot_done = false;
    bool timeline_done = false;
    int32_t lines_in_all = 0;
    bool lines_in_unicode = false;
    // Not compared: the texts whose lines came from workers, and whether the collocates, clusters
    // and patterns were counted while the texts were read.
    int32_t on_workers = 0;
    bool lists_during_reading = false;

    bool operator==(const TRunFindings& other) const {
        return std::tie(lines, notes, files, left_out, unused, words) ==
               std::tie(other.lines, other.notes, other.files, other.left_out, other.unused, other.words);
    }
};

// A many-thread run's lines, notes, files, hits left out and counts are one thread's.
void ExpectSameFindings(const TRunFindings& many, const TRunFindings& one, int32_t threads, int32_t limit) {
    EXPECT_EQ(many.lines, one.lines) << threads << " threads, limit " << limit;
    EXPECT_EQ(many.notes, one.notes) << threads << " threads, limit " << limit;
    EXPECT_EQ(many.files, one.files) << threads << " threads, limit " << limit;
    EXPECT_EQ(many.left_out, one.left_out) << threads << " threads, limit " << limit;
    EXPECT_EQ(many.unused, one.unused) << threads << " threads, limit " << limit;
    EXPECT_EQ(many.words, one.words) << threads << " threads, limit " << limit;
}

UnicodeString WithoutDigits(UnicodeStringView text) {
    UnicodeString out;
    for (char16_t ch : text)
        if ((ch < u'0' || ch > u'9') && ch != u':')
            out.push_back(ch);
    return out;
}

// A timing note: "<list> (took ...)" in one of its four forms.
bool IsTimingNote(UnicodeStringView note) {
    const UnicodeString bare = WithoutDigits(note);
    for (const UnicodeString& took : {Format(_QBTookNMs, {1}), Format(_QBTookX, {u"1"}), Format(_QBTookNSeconds, {1}),
                                      UnicodeString(_QBTookOneSecond)})
        if (bare.ends_with(u"(" + WithoutDigits(took) + u")"))
            return true;
    return false;
}

class TRunThreadsTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        SetChunkSizeForTests(4096);
    }
    void TearDown() override {
        SetRunThreads(0);
        SetChunkSizeForTests(0);
        SetFewLinesForTests(0, 0);
        TDocumentTest::TearDown();
    }

    // Many small texts and a few large ones; every text holds "cat", most also "dog", two are
    // UTF-16 (the lines go to UTF-16 when the first of them is read) and one before them is UTF-8
    // with its mark (its encoding alone says the lines go to UTF-16, known before it is decoded,
    // while earlier texts are still awaited).
    void ChooseCorpus(bool large_utf8_first = false) {
        const std::string sentence = "The cat saw a dog. A dog and another cat ran off the mat.\n";
        if (large_utf8_first) {
            // Many chunks, the first of which takes the lines to UTF-16 while the texts after
            // it are already set up.
            std::string large;
            for (int32_t k = 0; k < 2000; ++k)
                large += "Caf\xC3\xA9 " + std::to_string(k) + ": " + sentence;
            Choose("a_large_utf8.txt", large);
        }
        for (int32_t i = 0; i < 60; ++i) {
            std::string text;
            for (int32_t k = 0; k <= i % 4; ++k)
                text += (i % 5 == 0 ? "Only a cat here, no other animal.\n" : sentence);
            if (i == 23 || i == 41)
                text = Utf16WithMark(text);
            if (i == 17)
                text = "\xEF\xBB\xBF" + text;
            Choose("small" + std::to_string(100 + i) + ".txt", text);
            if (i % 20 == 10) {
                std::string large;
                for (int32_t k = 0; k < 400; ++k)
                    large += "Paragraph " + std::to_string(k) + ": " + sentence;
                Choose("large" + std::to_string(i) + ".txt", large);
            }
        }
    }

    TRunFindings RunWith(int32_t threads, int32_t limit) {
        SetRunThreads(threads);
        ChangeConcSettings([limit](TConcSettingsRec32& s) { s.Setentries_wanted(limit); });
        // A tag handler as the main window's, brought up to date with the settings: each worker
        // then has its own.
        TPhraselTextTagHandler handler(kToolConcordance, 0, 1252);
        handler.LoadCurrentTextMarkers();
        auto doc = std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                          TOnFileInformation{}, kConcordanceListType, false, false,
                                                          &handler, nullptr);
        fLastDocument = doc.get();
        EXPECT_TRUE(Run(*doc, {u"cat", u"dog"}));
        fLastDocument = nullptr;
        TRunFindings found;
        const TConcordanceList& list = doc->ConcordanceList();
        for (int32_t row = 0; row < list.Count(); ++row) {
            const TPhraselEntryRec& rec = list.Line(row)->data();
            found.lines.emplace_back(rec.conc_line.ToString(), FileOfLine(*doc, row), rec.sw_number, rec.word_num,
                                     rec.byte_position);
        }
        for (int32_t i = 0; i < doc->MainNotes().Count(); ++i)
            if (!IsTimingNote(doc->MainNotes()[i]))
                found.notes.push_back(doc->MainNotes()[i]);
        for (int32_t i = 0; i < doc->Filenames().Count(); ++i)
            found.files.push_back(ExtractName(doc->SourceFileName(i + 1)));
        for (int32_t sw = 0; sw < 2; ++sw)
            found.left_out.push_back(list.HitsLeftOut(sw));
        found.unused = doc->UnusedFiles.Count();
        found.words = doc->Settings().words_processed();
        found.on_workers = doc->TextsReadOnWorkers();
        for (TQBBaseList* derived : {static_cast<TQBBaseList*>(doc->CollocateList()),
                                     static_cast<TQBBaseList*>(doc->ClusterList()),
                                     static_cast<TQBBaseList*>(doc->PatternsList()),
                                     static_cast<TQBBaseList*>(doc->ConcPlotList()),
                                     static_cast<TQBBaseList*>(doc->TimeLineList())}) {
            TQBMemoryStream stream;
            EXPECT_TRUE(derived->SaveToStream(stream));
            found.derived.push_back(stream.Bytes());
        }
        found.plot_done = doc->PlotComputed() && doc->ConcPlotList()->Count() > 0;
        found.timeline_done = doc->TimeLineComputed();
        found.lists_during_reading = doc->ListsCountedDuringTheReading();
        found.lines_in_all = list.Count();
        found.lines_in_unicode = list.OperatingInUnicode();
        return found;
    }

    // Forty texts of 480 lines each, their words varied from line to line and text to text; the
    // text utf16_text (when given) in UTF-16, which takes the lines there.
    void ChooseManyLines(int32_t utf16_text = -1) {
        for (int32_t i = 0; i < 40; ++i) {
            std::string text;
            for (int32_t k = 0; k < 120; ++k)
                text += "The cat w" + std::to_string((i * 131 + k * 7) % 1000) + " saw a dog n" + std::to_string(i) +
                        "x" + std::to_string(k) + ". A dog and another cat ran off the mat " +
                        std::to_string(k % 13) + ".\n";
            if (i == utf16_text)
                text = Utf16WithMark(text);
            Choose("text" + std::to_string(100 + i) + ".txt", text);
        }
    }

    T_WholePhraselHolder* fLastDocument = nullptr;
};

TEST_F(TRunThreadsTest, AnyNumberOfThreadsGivesTheLinesOrderAndNotesOfOneThread) {
    ChooseCorpus();
    // 150 lines per search word: the limit is reached in the middle of the texts; 3: within the
    // first texts with hits, while the workers read ahead; 40: with the workers foreseeing it.
    for (int32_t limit : {150, 100000, 3, 40}) {
        const TRunFindings one = RunWith(1, limit);
        ASSERT_FALSE(one.lines.empty());
        EXPECT_EQ(one.on_workers, 0);
        if (limit == 150) {
            EXPECT_EQ(one.lines.size(), 300u);
            EXPECT_GT(one.left_out[0], 0);
            EXPECT_GT(one.left_out[1], 0);
        } else if (limit == 100000) {
            EXPECT_EQ(one.left_out[0], 0);
        } else {
            EXPECT_GT(one.left_out[0], 0);
        }
        for (int32_t threads : {2, 8}) {
            const TRunFindings many = RunWith(threads, limit);
            ExpectSameFindings(many, one, threads, limit);
            // Most texts were read on workers: those made before a change of the run's state
            // (the lines going to UTF-16, a search word reaching its limit) are read again here.
            EXPECT_GT(many.on_workers, static_cast<int32_t>(many.files.size()) / 2) << threads << " threads";
        }
    }
}

TEST_F(TRunThreadsTest, ALongFirstTextThatTakesTheLinesToUtf16GivesTheLinesOfOneThread) {
    ChooseCorpus(true);
    for (int32_t limit : {150, 100000}) {
        const TRunFindings one = RunWith(1, limit);
        ASSERT_FALSE(one.lines.empty());
        // Without a limit, many thousands of lines for the lists after the run.
        if (limit == 100000) {
            EXPECT_GT(one.lines_in_all, 10000);
        }
        for (int32_t threads : {2, 8}) {
            const TRunFindings many = RunWith(threads, limit);
            EXPECT_TRUE(many.derived == one.derived) << threads << " threads, limit " << limit;
            // With many lines and eight threads the plot and the timeline are made on a thread of
            // their own while the other lists are walked.
            EXPECT_TRUE(many.plot_done) << threads << " threads, limit " << limit;
            EXPECT_EQ(many.timeline_done, one.timeline_done) << threads << " threads, limit " << limit;
            ExpectSameFindings(many, one, threads, limit);
        }
    }
}

// The jobs set up in a row share one copy of the run's text settings while those stay the same:
// the jobs set up after they changed (the fourth text's mark takes the lines to UTF-16, seen while
// the jobs before it are set up) have the new ones, so that the run takes every text's lines from
// its worker instead of finding a job stale and reading its text again here.
TEST_F(TRunThreadsTest, JobsSetUpAfterTheTextSettingsChangedAreTakenFromTheirWorkers) {
    const std::string sentence = "The cat saw a dog on the mat.\n";
    for (int32_t i = 0; i < 30; ++i) {
        std::string text;
        for (int32_t k = 0; k <= i % 3; ++k)
            text += sentence;
        if (i == 3)
            text = Utf16WithMark(text);
        Choose("text" + std::to_string(100 + i) + ".txt", text);
    }
    const TRunFindings one = RunWith(1, 100000);
    EXPECT_TRUE(one.lines_in_unicode);
    for (int32_t threads : {2, 4}) {
        const TRunFindings many = RunWith(threads, 100000);
        ExpectSameFindings(many, one, threads, 100000);
        EXPECT_EQ(many.on_workers, static_cast<int32_t>(many.files.size())) << threads << " threads";
    }
}

// A run of few lines sets up and reads far ahead of the text it merges (here told after 2 KB, at
// fewer than a line a 512 bytes): long texts after a first that its mark takes to UTF-16, many
// small ones after them with a hit now and then, one of them in UTF-16, give what one thread
// gives, also with a limit reached among the texts read ahead.
TEST_F(TRunThreadsTest, ARunOfFewLinesReadFarAheadGivesTheFindingsOfOneThread) {
    SetFewLinesForTests(2048, 512);
    const std::string filler = "The sun rose over the hills and the river ran on.\n";
    std::string first = "\xEF\xBB\xBF";
    for (int32_t k = 0; k < 40; ++k)
        first += (k == 20 ? std::string("A cat here.\n") : filler);
    Choose("a000.txt", first);
    for (int32_t i = 1; i < 90; ++i) {
        std::string text;
        const int32_t lines = i >= 5 && i < 9 ? 1500 : 4 + i % 9;
        for (int32_t k = 0; k < lines; ++k)
            text += (k == lines / 2 && i % 7 == 0 ? "A dog and a cat.\n" : filler);
        if (i == 60)
            text = Utf16WithMark(text);
        Choose("a" + std::to_string(100 + i) + ".txt", text);
    }
    for (int32_t limit : {100000, 2, 5}) {
        const TRunFindings one = RunWith(1, limit);
        ASSERT_FALSE(one.lines.empty());
        EXPECT_TRUE(one.lines_in_unicode);
        for (int32_t threads : {2, 8}) {
            const TRunFindings many = RunWith(threads, limit);
            ExpectSameFindings(many, one, threads, limit);
            EXPECT_GT(many.on_workers, static_cast<int32_t>(many.files.size()) / 2) << threads << " threads";
        }
    }
}

// Each worker reads the texts it takes, one after another and in no fixed order, with one tag
// handler of its own: markup in the texts (ignored tags, a tag left open at a text's end, one
// closed at the next text's start) gives the lines of one thread, which reads them in order.
TEST_F(TRunThreadsTest, TextsWithMarkupReadOneAfterAnotherOnAWorkerGiveTheLinesOfOneThread) {
    for (int32_t i = 0; i < 48; ++i) {
        std::string text;
        if (i % 6 == 1)
            text += "tail of a tag> ";
        for (int32_t k = 0; k <= i % 5; ++k)
            text += "<p n=\"" + std::to_string(k) + "\">The <b>cat</b> saw a dog.</p> A dog <i>ran</i> off.\n";
        if (i % 6 == 0)
            text += "The cat <note unclosed";
        if (i % 16 == 8)
            for (int32_t k = 0; k < 300; ++k)
                text += "<s>Paragraph " + std::to_string(k) + ": the cat and the dog.</s>\n";
        Choose("m" + std::to_string(100 + i) + ".txt", text);
    }
    for (int32_t limit : {100000, 3}) {
        const TRunFindings one = RunWith(1, limit);
        ASSERT_FALSE(one.lines.empty());
        for (int32_t threads : {2, 8}) {
            const TRunFindings many = RunWith(threads, limit);
            ExpectSameFindings(many, one, threads, limit);
            EXPECT_GT(many.on_workers, static_cast<int32_t>(many.files.size()) / 2) << threads << " threads";
        }
    }
}

// A text is measured when it is read, on its worker, not when its job is set up: texts that
// changed after they were chosen (emptied, removed, grown, cut short) give what one thread gives,
// the failures reported as the main thread reports them.
TEST_F(TRunThreadsTest, TextsChangedSinceTheyWereChosenGiveTheFindingsOfOneThread) {
    ChooseCorpus();
    const fs::path texts = fTemp.Path() / "texts";
    std::string longer;
    for (int32_t k = 0; k < 300; ++k)
        longer += "A cat " + std::to_string(k) + " and a dog.\n";
    testing_support::SpitFile(texts / "small105.txt", "");
    fs::remove(texts / "small130.txt");
    testing_support::SpitFile(texts / "small112.txt", longer);
    testing_support::SpitFile(texts / "large30.txt", "A dog.\n");
    for (int32_t limit : {100000, 40}) {
        const TRunFindings one = RunWith(1, limit);
        ASSERT_FALSE(one.lines.empty());
        for (int32_t threads : {2, 8}) {
            const TRunFindings many = RunWith(threads, limit);
            ExpectSameFindings(many, one, threads, limit);
        }
    }
}

// A text among the first whose bytes begin with a UTF-16 mark but which is never read (enciphered,
// with nothing to decipher it: it is skipped) leaves the lines 8-bit; a text after it may still
// take them to UTF-16.
TEST_F(TRunThreadsTest, AMarkedTextThatIsNeverReadLeavesTheLinesOfOneThread) {
    const std::string sentence = "The cat saw a dog. A dog and another cat ran off the mat.\n";
    // The later cases' texts come after the first's, whose marked text is the first of all.
    for (const auto& [utf16_later, marked_first] : {std::pair{false, true}, {false, false}, {true, false}}) {
        SCOPED_TRACE(utf16_later ? "a UTF-16 text later" : "8-bit texts only after it");
        SCOPED_TRACE(marked_first ? "the marked text first" : "the marked text second");
        const std::string prefix = marked_first ? "a" : utf16_later ? "c" : "b";
        const std::string marked = "\xFF\xFE" + std::string(kEncryptionMarkSize, '\x01') + "c\0a\0t\0";
        Choose(prefix + (marked_first ? "000.QBencrypted" : "000.txt"), marked_first ? marked : sentence);
        Choose(prefix + (marked_first ? "001.txt" : "001.QBencrypted"), marked_first ? sentence : marked);
        for (int32_t i = 2; i < 50; ++i) {
            std::string text;
            for (int32_t k = 0; k <= i % 3; ++k)
                text += sentence;
            if (utf16_later && i == 30)
                text = Utf16WithMark(text);
            Choose(prefix + std::to_string(100 + i) + ".txt", text);
        }
        for (int32_t limit : {100000, 40}) {
            const TRunFindings one = RunWith(1, limit);
            ASSERT_FALSE(one.lines.empty());
            EXPECT_EQ(one.lines_in_unicode, utf16_later);
            for (int32_t threads : {2, 8}) {
                const TRunFindings many = RunWith(threads, limit);
                ExpectSameFindings(many, one, threads, limit);
                EXPECT_EQ(many.lines_in_unicode, one.lines_in_unicode) << threads << " threads, limit " << limit;
            }
        }
    }
}

TEST_F(TRunThreadsTest, AStopAsATextIsMergedKeepsTheLinesOfTheTextsMergedSoFar) {
    ChooseCorpus();
    const TRunFindings all = RunWith(1, 100000);
    // The lines of the first k texts (the list holds every text's lines, sorted by text).
    const std::vector<UnicodeString>& files = all.files;
    for (int32_t k : {1, 7, 30}) {
        std::vector<std::tuple<UnicodeString, UnicodeString, int32_t, int32_t, uint32_t>> first_k;
        const std::vector<UnicodeString> kept_files(files.begin(), files.begin() + k);
        for (const auto& line : all.lines)
            if (std::find(kept_files.begin(), kept_files.end(), std::get<1>(line)) != kept_files.end())
                first_k.push_back(line);
        for (int32_t threads : {1, 2, 8}) {
            // The stop comes from the yield hook once the document holds the k-th text's lines.
            const size_t wanted = first_k.size();
            SetYieldHook([this, wanted] {
                if (fLastDocument && static_cast<size_t>(fLastDocument->ConcordanceList().Count()) >= wanted)
                    SetPanicMode(2);
            });
            const TRunFindings stopped = RunWith(threads, 100000);
            SetYieldHook({});
            EXPECT_EQ(stopped.lines, first_k) << threads << " threads, stop after text " << k;
            EXPECT_EQ(stopped.files, kept_files) << threads << " threads, stop after text " << k;
        }
    }
}

// With several threads and many lines the collocates, clusters and patterns are counted while
// the texts are read: they are those of one thread, whose lists are made after the reading, also
// when a search word reaches its limit in the middle. A stop, or a yield that lets the user act
// (and change the lines), has them made after the reading as before.
TEST_F(TRunThreadsTest, ListsCountedWhileTheTextsAreReadAreThoseOfOneThread) {
    ChooseManyLines();
    enum class THook { none, stop_only, lets_the_user_act };
    struct TCase {
        const char* what;
        int32_t limit;
        // The lines after which a stop comes (the lines of the first texts, see below); 0 none.
        int32_t stop_after_texts;
        THook hook;
        bool during_reading;
    };
    const TCase cases[] = {
        {"no limit", 100000, 0, THook::none, true},
        {"a limit reached in the middle", 7000, 0, THook::none, true},
        {"a stop-only yield hook", 100000, 0, THook::stop_only, true},
        {"a stop after 25 texts", 100000, 25, THook::stop_only, false},
        {"a yield hook that lets the user act", 100000, 0, THook::lets_the_user_act, false},
    };
    const TRunFindings all = RunWith(1, 100000);
    ASSERT_EQ(all.lines_in_all, 40 * 480);
    std::map<std::pair<int32_t, int32_t>, TRunFindings> ones;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        size_t stop_at = 0;
        if (c.stop_after_texts > 0) {
            const std::vector<UnicodeString> kept(all.files.begin(), all.files.begin() + c.stop_after_texts);
            for (const auto& line : all.lines)
                if (std::find(kept.begin(), kept.end(), std::get<1>(line)) != kept.end())
                    ++stop_at;
        }
        const auto run = [&](int32_t threads) {
            if (c.hook != THook::none)
                SetYieldHook(
                    [this, stop_at] {
                        if (stop_at > 0 && fLastDocument &&
                            static_cast<size_t>(fLastDocument->ConcordanceList().Count()) >= stop_at)
                            SetPanicMode(2);
                    },
                    c.hook == THook::lets_the_user_act);
            TRunFindings found = RunWith(threads, c.limit);
            SetYieldHook({});
            return found;
        };
        // One thread's run of the limit and stop (a hook that asks for no stop changes nothing).
        const std::pair<int32_t, int32_t> key{c.limit, c.stop_after_texts};
        if (!ones.contains(key))
            ones.emplace(key, key == std::pair<int32_t, int32_t>{100000, 0} ? all : run(1));
        const TRunFindings& one = ones.at(key);
        EXPECT_FALSE(one.lists_during_reading);
        for (int32_t threads : {2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const TRunFindings many = run(threads);
            EXPECT_EQ(many.lists_during_reading, c.during_reading);
            EXPECT_TRUE(many.derived == one.derived);
            EXPECT_EQ(many.lines, one.lines);
            EXPECT_EQ(many.notes, one.notes);
        }
    }
}

// A text that takes the lines to UTF-16 once the lists are counted while the texts are read (the
// walk on a thread of its own with eight threads, reading the lines meanwhile): the lists are made
// after the reading instead, and are those of one thread.
TEST_F(TRunThreadsTest, ATextTakingTheLinesToUtf16WhileTheListsAreCountedGivesTheListsOfOneThread) {
    ChooseManyLines(18);
    const TRunFindings one = RunWith(1, 100000);
    ASSERT_TRUE(one.lines_in_unicode);
    for (int32_t threads : {2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const TRunFindings many = RunWith(threads, 100000);
        EXPECT_FALSE(many.lists_during_reading);
        EXPECT_TRUE(many.lines_in_unicode);
        EXPECT_TRUE(many.derived == one.derived);
        EXPECT_EQ(many.lines, one.lines);
        EXPECT_EQ(many.notes, one.notes);
    }
}

TEST(TTextWorkersTest, AWithdrawnJobIsNeverRunAndTheOthersAllAre) {
    // Jobs without a processor: running one only marks it done.
    std::vector<std::unique_ptr<TTextJob>> jobs;
    for (int32_t i = 0; i < 200; ++i) {
        jobs.push_back(std::make_unique<TTextJob>());
        jobs.back()->text = i;
        jobs.back()->size = i % 7;
    }
    std::vector<bool> withdrawn(jobs.size(), false);
    {
        TTextWorkers workers(2);
        for (auto& job : jobs)
            workers.Submit(job.get());
        for (size_t i = jobs.size(); i-- > 0;)
            if (i % 2 == 1)
                withdrawn[i] = workers.Withdraw(*jobs[i]);
        for (size_t i = 0; i < jobs.size(); ++i) {
            if (!withdrawn[i]) {
                workers.WaitFor(*jobs[i]);
                EXPECT_TRUE(workers.IsDone(*jobs[i])) << i;
            }
        }
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (withdrawn[i]) {
            EXPECT_FALSE(jobs[i]->done) << i;
        }
    }
}

} // namespace
} // namespace phrasel::testing
