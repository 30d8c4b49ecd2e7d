// Tests of word-list making: texts read and counted into one word list and its statistics (the
// same with 1, 2 and 8 threads), a word cut by the reader's chunk counted once, a text converted to
// UTF-16 counted once, the stop levels, and the batch modes' saved results and archives.

#include "wordlists/wordlist_making.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/batch_procs.h"
#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"
#include "platform/zipfile.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/wordlist_document_test_support.h"
#include "tests/wordlists/wordlist_test_support.h"
#include "text/chosen_texts.h"
#include "text/text_reader.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_entry.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

// "WORD f/n" per entry, in the list's order.
std::vector<std::string> Rows(const TQBWordList& list) {
    std::vector<std::string> rows;
    for (int32_t r = 0; r < list.Count(); ++r) {
        const TWordlist_entry_rec& e = list.WordEntry(r)->Data();
        rows.push_back(UnicodeToUTF8(e.w) + " " + std::to_string(e.f) + "/" + std::to_string(e.n_files));
    }
    return rows;
}

// The figures of a statistics record that a run computes.
std::string Figures(const one_text_stats_rec& r) {
    std::string s =
        "tokens " + std::to_string(r.tokens()) + " used " + std::to_string(r.tokens_used_stats().count) +
        " types " + std::to_string(r.types()) + " size " + std::to_string(r.text_size()) + " sttr " +
        std::to_string(r.sttr_stats().count) + "/" + std::to_string(r.sttr_stats().mean) + " sentences " +
        std::to_string(r.sentence_stats().count) + "/" + std::to_string(r.sentence_stats().mean) + " paragraphs " +
        std::to_string(r.paragraph_stats().count) + "/" + std::to_string(r.paragraph_stats().mean);
    for (int32_t i = 1; i <= 12; ++i)
        s += " " + std::to_string(r.word_lengths(i));
    return s;
}

// The figures of each text's statistics, in the list's order.
std::vector<std::string> TextFigures(const TQBStatsList& stats) {
    std::vector<std::string> figures;
    for (int32_t i = 0; i < stats.Count(); ++i)
        figures.push_back(Figures(dynamic_cast<const TStatsEntry*>(stats.GetEntry(i))->BaseData()));
    return figures;
}

class WordlistMakingTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSettingsLibrary(nullptr);
        ResetDialogsForTests();
        SetDialogService(std::make_unique<TScriptedDialogService>());
        ResetBatchProcedures();
        SetPanicMode(0);
        SetYieldHook({});
    }
    void TearDown() override {
        SetYieldHook({});
        SetPanicMode(0);
        SetWordlistRunThreads(0);
        SetChunkSizeForTests(0);
        ResetBatchProcedures();
        SetConvertTextFileOptions(0);
        InstallSettingsLibrary(nullptr);
    }

    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = fTemp.Path() / "texts" / name;
        testing_support::SpitFile(path, bytes);
        return path;
    }
    // The chosen texts of the names written (in this order).
    std::unique_ptr<TQBFileDetails> Chosen(const std::vector<fs::path>& paths) {
        auto chosen = std::make_unique<TQBFileDetails>(false, kToolWordList);
        for (const fs::path& p : paths)
            EXPECT_TRUE(chosen->ToolAddAFile(UnicodeFromPath(p))) << p;
        return chosen;
    }
    std::unique_ptr<T_WholeWordlistHolder> Made(TQBFileDetails& chosen, uint8_t mode = bm_no_batch,
                                                bool* ok = nullptr) {
        auto doc = testing_support::NewWordlistDocument();
        doc->WordlistSettings.Setmin_word_length(1);
        doc->WordlistSettings.Setmax_word_length(50);
        doc->WordlistSettings.Settoken_limit(4);
        int32_t converted = 0;
        const bool made = doc->MakeWordlist(chosen, mode, converted, kWordListType);
        if (ok)
            *ok = made;
        else
            EXPECT_TRUE(made);
        fConverted = converted;
        return doc;
    }

    // Makes the list of the texts with each number of threads (one first): the rows, the overall
    // and every text's statistics and the type counters are those of one thread.
    void ExpectTheListOfOneThread(const std::vector<fs::path>& paths, const std::vector<int32_t>& threads_list) {
        std::vector<std::string> rows1;
        std::vector<std::string> stats1;
        for (int32_t threads : threads_list) {
            SCOPED_TRACE(threads);
            SetWordlistRunThreads(threads);
            auto chosen = Chosen(paths);
            auto doc = Made(*chosen);
            std::vector<std::string> stats = TextFigures(doc->StatsList());
            stats.push_back(Figures(doc->StatsList().Overall_stats));
            stats.push_back("counters " + std::to_string(doc->WordlistSettings.Get<int32_t>(8)) + " " +
                            std::to_string(doc->WordlistSettings.Get<int32_t>(12)));
            if (threads == 1) {
                rows1 = Rows(doc->Words());
                stats1 = stats;
                continue;
            }
            EXPECT_EQ(Rows(doc->Words()), rows1);
            EXPECT_EQ(stats, stats1);
        }
    }

    testing_support::TTempFolder fTemp{"phrasel_wl_making"};
    int32_t fConverted = 0;
};

TEST_F(WordlistMakingTest, CountsEveryTextIntoOneListWithItsStatistics) {
    auto chosen = Chosen({Write("a.txt", "The cat sat. The dog sat!\n"), Write("b.txt", "A cat ran.\n")});
    auto doc = Made(*chosen);
    EXPECT_EQ(Rows(doc->Words()),
              (std::vector<std::string>{"A 1/1", "CAT 2/2", "DOG 1/1", "RAN 1/1", "SAT 2/1", "THE 2/1"}));
    TQBStatsList& stats = doc->StatsList();
    ASSERT_EQ(stats.Count(), 2);
    EXPECT_EQ(stats.Overall_stats.tokens(), 9);
    EXPECT_EQ(stats.Overall_stats.types(), 6);
    const auto* first = dynamic_cast<const TStatsEntry*>(stats.GetEntry(0));
    const auto* second = dynamic_cast<const TStatsEntry*>(stats.GetEntry(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->BaseData().tokens(), 6);
    EXPECT_EQ(second->BaseData().tokens(), 3);
    // Each text's own types; the overall ones are the list's.
    EXPECT_EQ(first->BaseData().types(), 4);
    EXPECT_EQ(second->BaseData().types(), 3);
    EXPECT_EQ(first->BaseData().word_lengths(3), 6);
    EXPECT_EQ(stats.Overall_stats.word_lengths(3), 8);
    EXPECT_EQ(stats.Overall_stats.word_lengths(1), 1);
    EXPECT_EQ(chosen->GetFileRec(0).words(), 6);
}

TEST_F(WordlistMakingTest, TheSumOfEntriesIsTheRunningWordsTheListsEntriesHold) {
    // CAT, SAT and THE twice each; A, DOG and RAN once: 9 tokens in all.
    struct TCase {
        uint8_t min_frequency;
        int32_t max_frequency;
        int32_t entries;
        int32_t sum;
    };
    const TCase cases[] = {{1, 0, 6, 9}, {2, 0, 3, 6}, {1, 1, 3, 3}, {3, 0, 0, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "min " << int{c.min_frequency} << " max " << c.max_frequency);
        auto chosen = Chosen({Write("a.txt", "The cat sat. The dog sat!\n"), Write("b.txt", "A cat ran.\n")});
        auto doc = testing_support::NewWordlistDocument();
        doc->WordlistSettings.Setmin_word_frequency(c.min_frequency);
        doc->WordlistSettings.Setmax_word_frequency(c.max_frequency);
        int32_t converted = 0;
        doc->MakeWordlist(*chosen, bm_no_batch, converted, kWordListType);
        const one_text_stats_rec& overall = doc->StatsList().Overall_stats;
        EXPECT_EQ(doc->Words().Count(), c.entries);
        EXPECT_EQ(overall.tokens_used_stats().count, 9);
        EXPECT_EQ(overall.sum_of_running_words_used_in_list(), c.sum);
    }
}

TEST_F(WordlistMakingTest, OneTwoEightAndTwelveThreadsGiveTheSameListAndStatistics) {
    // Texts of several chunks, in UTF-8, UTF-16 and 8-bit, with words that recur across them.
    // With twelve threads the main thread only adds the texts (it reads none ahead while waiting).
    SetChunkSizeForTests(64);
    std::vector<fs::path> paths;
    const char* words[] = {"alpha", "beta", "gamma", "delta", "caf\xc3\xa9", "zeta", "eta", "theta"};
    for (int t = 0; t < 12; ++t) {
        std::string text;
        for (int i = 0; i < 60 + t * 7; ++i) {
            text += words[(i * (t + 3)) % 8];
            text += (i % 9 == 8) ? ".\n" : " ";
        }
        std::string bytes = text;
        if (t % 4 == 1) {
            const UnicodeString u = UTF8ToUnicode(text);
            bytes = "\xff\xfe";
            for (char16_t c : u) {
                bytes += static_cast<char>(c & 0xff);
                bytes += static_cast<char>(c >> 8);
            }
        }
        paths.push_back(Write("t" + std::to_string(t) + ".txt", bytes));
    }
    std::vector<std::string> rows1;
    std::vector<std::string> stats1;
    for (int32_t threads : {1, 2, 8, 12}) {
        SCOPED_TRACE(threads);
        SetWordlistRunThreads(threads);
        auto chosen = Chosen(paths);
        auto doc = Made(*chosen);
        std::vector<std::string> stats = {Figures(doc->StatsList().Overall_stats)};
        for (std::string& f : TextFigures(doc->StatsList()))
            stats.push_back(std::move(f));
        if (threads == 1) {
            rows1 = Rows(doc->Words());
            stats1 = stats;
            EXPECT_EQ(doc->Words().Count(), 8);
            continue;
        }
        EXPECT_EQ(Rows(doc->Words()), rows1);
        EXPECT_EQ(stats, stats1);
    }
}

TEST_F(WordlistMakingTest, ManyThreadsAddingTheTypesInShardsGiveTheListAndStatisticsOfOne) {
    // Texts of one word, of a few words and of thousands of types (long words among them, and
    // words the code page spells alike), so that the shards that many threads add the types in get
    // very different shares, some of them none of a text; read in groups and alone.
    SetChunkSizeForTests(4096);
    std::mt19937 random(3);
    std::vector<fs::path> paths;
    const int sizes[] = {1, 4000, 3, 1, 20000, 2, 700, 1, 9000, 5, 60, 3000, 1, 2, 12000, 8};
    for (int t = 0; t < 16; ++t) {
        std::string text;
        for (int k = 0; k < sizes[t]; ++k) {
            const uint32_t n = (random() % 40000) >> (random() % 11);
            std::string word = n % 13 == 0 ? "\xd0\x94" : (n % 13 == 1 ? "\xd0\x96" : "");
            for (uint32_t m = n; m > 0; m /= 26)
                word += static_cast<char>('a' + m % 26);
            if (n % 17 == 0)
                word += "supercalifragilistic";
            text += word + (k % 12 == 11 ? ".\n" : " ");
        }
        paths.push_back(Write("s" + std::to_string(t) + ".txt", text));
    }
    ExpectTheListOfOneThread(paths, {1, 2, 8, 9, 12, 16});
}

TEST_F(WordlistMakingTest, TextsAheadOfOneThatTurnsTheRunToUnicodeAreReadAsOneThreadReadsThem) {
    // 8-bit texts with bytes beyond ASCII before and after a UTF-16 text: those after it are read
    // in Unicode, as the workers must read them too. Many short texts make several groups on the
    // workers (waiting, being read and read) when the UTF-16 text turns the run to Unicode.
    struct TSwitchCase {
        const char* name;
        int texts;
        int unicode_at;
        int words;
        int more_words_a_text;
        std::vector<int32_t> threads;
    };
    SetChunkSizeForTests(64);
    for (const TSwitchCase& c : {TSwitchCase{"u", 24, 2, 40, 5, {1, 4}}, TSwitchCase{"g", 240, 3, 30, 0, {1, 4, 8}}}) {
        SCOPED_TRACE(c.texts);
        std::vector<fs::path> paths;
        for (int t = 0; t < c.texts; ++t) {
            std::string text;
            for (int i = 0; i < c.words + t * c.more_words_a_text; ++i)
                text += (i % 3 == 0) ? "caf\xe9 " : (i % 3 == 1 ? "na\xefve word " : "plain ");
            std::string bytes = text;
            if (t == c.unicode_at) {
                bytes = "\xff\xfe";
                for (char ch : std::string("plain words only "))
                    bytes += std::string{ch, '\0'};
            }
            paths.push_back(Write(c.name + std::to_string(t) + ".txt", bytes));
        }
        ExpectTheListOfOneThread(paths, c.threads);
    }
}

TEST_F(WordlistMakingTest, TextsThatCannotBeReadAmongOthersLeaveTheSameListWhateverTheThreads) {
    // Texts read in groups by the workers, with missing texts among them (a group ends before
    // one) and one without words: the list and each text's statistics are those of one thread.
    SetChunkSizeForTests(64);
    std::vector<fs::path> paths;
    std::vector<fs::path> gone;
    for (int t = 0; t < 14; ++t) {
        std::string text;
        for (int i = 0; i < 30 + t * 11; ++i)
            text += std::string(1, static_cast<char>('a' + (i * (t + 2)) % 7)) + "x" + ((i % 7 == 6) ? ".\n" : " ");
        paths.push_back(Write("g" + std::to_string(t) + ".txt", t == 9 ? std::string(".\n") : text));
        if (t == 3 || t == 4 || t == 11)
            gone.push_back(paths.back());
    }
    std::vector<std::string> rows1;
    std::vector<std::string> stats1;
    for (int32_t threads : {1, 3}) {
        SCOPED_TRACE(threads);
        SetWordlistRunThreads(threads);
        auto chosen = Chosen(paths);
        for (const fs::path& p : gone)
            fs::remove(p);
        auto doc = Made(*chosen);
        for (const fs::path& p : gone)
            Write(p.filename().string(), "back again\n");
        EXPECT_EQ(doc->dudfiles.Count(), 3);
        std::vector<std::string> stats = TextFigures(doc->StatsList());
        stats.push_back(Figures(doc->StatsList().Overall_stats));
        if (threads == 1) {
            rows1 = Rows(doc->Words());
            stats1 = stats;
            EXPECT_EQ(doc->Words().Count(), 7);
            continue;
        }
        EXPECT_EQ(Rows(doc->Words()), rows1);
        EXPECT_EQ(stats, stats1);
    }
}

TEST_F(WordlistMakingTest, AWordCutBetweenChunksIsCountedOnceWhole) {
    // No line break: the reader cuts the 8-bit text every 16 bytes, inside words.
    SetChunkSizeForTests(16);
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "abcdefg hijklmnopq ";
    auto chosen = Chosen({Write("long.txt", text)});
    for (int32_t threads : {1, 2}) {
        SCOPED_TRACE(threads);
        SetWordlistRunThreads(threads);
        auto doc = Made(*chosen);
        EXPECT_EQ(Rows(doc->Words()), (std::vector<std::string>{"ABCDEFG 20/1", "HIJKLMNOPQ 20/1"}));
        EXPECT_EQ(doc->StatsList().Overall_stats.tokens(), 40);
    }
}

TEST_F(WordlistMakingTest, AHyphenOrApostropheAtAChunksEdgeInALongLineStaysInItsWord) {
    // One line of words with a hyphen or an apostrophe inside, longer than the chunks: a chunk
    // ends after a space, never between a word's letters and its hyphen or apostrophe (which
    // would then be taken for punctuation, and the word counted as two), in 8-bit and UTF-16.
    std::string line;
    for (int i = 0; i < 40; ++i)
        line += "well-known don't ";
    std::string utf16 = "\xff\xfe";
    for (char c : line)
        utf16 += std::string{c, '\0'};
    const std::vector<fs::path> paths = {Write("hyphens.txt", line), Write("hyphens16.txt", utf16)};
    for (int32_t threads : {1, 2}) {
        SCOPED_TRACE(threads);
        SetWordlistRunThreads(threads);
        for (uint32_t chunk : {0u, 16u, 21u, 37u, 64u, 100u}) {
            SCOPED_TRACE(chunk);
            SetChunkSizeForTests(chunk);
            auto chosen = Chosen(paths);
            auto doc = Made(*chosen);
            EXPECT_EQ(Rows(doc->Words()), (std::vector<std::string>{"DON'T 80/2", "WELL-KNOWN 80/2"}));
        }
    }
    SetChunkSizeForTests(0);
}

TEST_F(WordlistMakingTest, WhereChunksEndChangesNeitherTheListNorAnyTextsStatistics) {
    // Words, sentences and paragraphs that chunk edges fall inside of at every chunk size below:
    // cut at line breaks, inside words (and words longer than a chunk) where a chunk holds no line
    // break, before a character of several bytes. Each text's figures and the list are those of
    // the text read in one chunk.
    std::string across_lines;
    std::string unbroken;
    std::string accented;
    std::string crlf;
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        across_lines += "The cat" + n + "\nsat on the mat. The dog\nran away! Did it\nreturn? Yes.\n\nA new\n"
                        "paragraph starts here. It ends\nhere.\n\n\nThird one.\n";
        unbroken += "Alpha beta gamma" + n + ". Delta epsilon! Zeta eta theta 1984 iota. ";
        accented += "Caf\xc3\xa9 na\xc3\xafve d\xc3\xa9j\xc3\xa0\nvu. Stra\xc3\x9f" "e gr\xc3\xb6\xc3\x9f" "er " + n +
                    ".\n\n\xe2\x80\x9cQuoted\xe2\x80\x9d words end.\n";
        crlf += "one two\r\nthree. four" + n + "\r\n\r\nfive six.\r\n";
    }
    const std::vector<fs::path> paths = {Write("lines.txt", across_lines), Write("unbroken.txt", unbroken),
                                         Write("accented.txt", accented), Write("crlf.txt", crlf)};
    for (int32_t threads : {1, 2}) {
        SCOPED_TRACE(threads);
        SetWordlistRunThreads(threads);
        SetChunkSizeForTests(0);
        auto whole_chosen = Chosen(paths);
        auto whole = Made(*whole_chosen);
        const std::vector<std::string> rows = Rows(whole->Words());
        const std::vector<std::string> figures = TextFigures(whole->StatsList());
        ASSERT_EQ(figures.size(), paths.size());
        for (uint32_t chunk : {5u, 16u, 23u, 64u, 100u}) {
            SCOPED_TRACE(chunk);
            SetChunkSizeForTests(chunk);
            auto chosen = Chosen(paths);
            auto doc = Made(*chosen);
            EXPECT_EQ(Rows(doc->Words()), rows);
            EXPECT_EQ(TextFigures(doc->StatsList()), figures);
        }
    }
}

TEST_F(WordlistMakingTest, ATextConvertedToUtf16IsReadAgainAndCountedOnce) {
    SetConvertTextFileOptions(kConvertTextOffered | kConvertTextAlways);
    auto chosen = Chosen({Write("signed.txt", "\xef\xbb\xbf"
                                              "one two two\n"),
                          Write("plain.txt", "two\n")});
    auto doc = Made(*chosen);
    EXPECT_EQ(fConverted, 1);
    EXPECT_EQ(Rows(doc->Words()), (std::vector<std::string>{"ONE 1/1", "TWO 3/2"}));
    EXPECT_EQ(doc->StatsList().Count(), 2);
    // The text is UTF-16 on disk now, its old bytes kept beside it.
    const std::string now = testing_support::SlurpFile(fTemp.Path() / "texts" / "signed.txt");
    EXPECT_EQ(now.substr(0, 2), "\xff\xfe");
}

TEST_F(WordlistMakingTest, AnUnreadableTextIsSkippedAndTheRunGoesOn) {
    const fs::path gone = Write("gone.txt", "lost words\n");
    auto chosen = Chosen({gone, Write("here.txt", "kept words\n")});
    fs::remove(gone);
    auto doc = Made(*chosen);
    EXPECT_EQ(Rows(doc->Words()), (std::vector<std::string>{"KEPT 1/1", "WORDS 1/1"}));
    ASSERT_EQ(doc->dudfiles.Count(), 1);
    EXPECT_NE(doc->dudfiles[0].find(u"gone.txt"), UnicodeString::npos);
}

TEST_F(WordlistMakingTest, ATextThatFailsPartWayLeavesNoCountsInTheList) {
    // With one thread the texts count straight into the run's table. The middle text fails while
    // its second chunk is counted (a yield hook throws at its 40th word), after its first chunk
    // brought new words and counted words met before: the list holds the other texts alone.
    SetChunkSizeForTests(64);
    std::string middle;
    for (int i = 0; i < 20; ++i)
        middle += "time lost" + std::string(1, static_cast<char>('a' + i % 4)) + "\n";
    const std::vector<fs::path> paths = {Write("a.txt", "time flies time\n"), Write("m.txt", middle),
                                         Write("c.txt", "time again\n")};
    SetWordlistRunThreads(1);
    auto chosen = Chosen(paths);
    int32_t yields = 0;
    bool counting_middle = false;
    SetYieldHook([&] {
        if (ProgressObject().Params().LongMessage().find(u"m.txt") == UnicodeString::npos)
            return;
        counting_middle = true;
        if (++yields == 40)
            throw std::runtime_error("the disk went away");
    });
    bool ok = true;
    auto doc = Made(*chosen, bm_no_batch, &ok);
    SetYieldHook({});
    ASSERT_TRUE(counting_middle);
    ASSERT_GE(yields, 40);
    std::vector<std::string> rows = Rows(doc->Words());
    const std::vector<std::string> others = {"AGAIN 1/1", "FLIES 1/1", "TIME 3/2"};
    // The run may stop at the failed text (then c.txt is not counted) but must not keep its words.
    if (rows != others) {
        EXPECT_EQ(rows, (std::vector<std::string>{"FLIES 1/1", "TIME 2/1"}));
    }
    for (const std::string& row : rows)
        EXPECT_EQ(row.find("LOST"), std::string::npos) << row;
}

TEST_F(WordlistMakingTest, StopLevelsEndTheRunAsTheySay) {
    // The first text reads in three chunks of four lines (twelve words each); the stop comes at
    // the twentieth yield of the run, while its first chunk is counted. Level 1 lets the chunk
    // finish (the reader reads no more of the text) and skips the next text, level 2 stops inside
    // the chunk and keeps the words counted so far, level 3 makes nothing.
    SetChunkSizeForTests(64);
    std::string first;
    for (int i = 0; i < 10; ++i)
        first += "red green blue\n";
    const std::vector<fs::path> paths = {Write("first.txt", first), Write("second.txt", "yellow\n")};
    for (int32_t level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        SetWordlistRunThreads(1);
        auto chosen = Chosen(paths);
        auto doc = testing_support::NewWordlistDocument();
        int32_t yields = 0;
        SetYieldHook([&yields, level] {
            if (++yields == 20 && panic_mode() == 0)
                SetPanicMode(level);
        });
        int32_t converted = 0;
        doc->MakeWordlist(*chosen, bm_no_batch, converted, kWordListType);
        SetYieldHook({});
        SetPanicMode(0);
        int64_t total = 0;
        for (int32_t r = 0; r < doc->Words().Count(); ++r)
            total += doc->Words().WordEntry(r)->Data().f;
        EXPECT_EQ(doc->Words().Find_WordStr(u"YELLOW"), -1);
        if (level == 1) {
            EXPECT_EQ(Rows(doc->Words()), (std::vector<std::string>{"BLUE 4/1", "GREEN 4/1", "RED 4/1"}));
        }
        if (level == 2) {
            EXPECT_GT(total, 0);
            EXPECT_LT(total, 12);
        }
        if (level == 3) {
            EXPECT_EQ(total, 0);
        }
    }
}

// The entries of a zip archive.
std::set<std::string> ZipEntries(const fs::path& archive) {
    std::set<std::string> names;
    TZipFile zip;
    UnicodeString error;
    if (!zip.Open(UnicodeFromPath(archive), TZipFile::TOpenMode::zomRead, &error)) {
        ADD_FAILURE() << "can't open " << archive << ": " << UnicodeToUTF8(error);
        return names;
    }
    for (int64_t i = 0; i < zip.EntryCount(); ++i)
        names.insert(UnicodeToUTF8(zip.EntryName(i)));
    return names;
}

TEST_F(WordlistMakingTest, BatchModesSaveEachResultUnderItsOwnNameAndZipThem) {
    // Two folders of the same name in different places, and two texts of the same name.
    const std::vector<fs::path> paths = {Write("x/news/a.txt", "one\n"), Write("x/news/b.txt", "two two\n"),
                                         Write("y/news/a.txt", "three\n")};
    struct TCase {
        uint8_t mode;
        std::vector<std::set<std::string>> archives;
    };
    const TCase cases[] = {
        {bm_one_file_individual_results, {{"a.wordlist", "a (2).wordlist", "b.wordlist"}}},
        {bm_file_per_folder_individual, {{"a.wordlist", "b.wordlist"}, {"a (2).wordlist"}}},
        {bm_file_per_folder_amalgamated, {{"files in news.wordlist"}, {"files in news (2).wordlist"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const fs::path root = fTemp.Path() / ("batch" + std::to_string(c.mode));
        fs::create_directories(root);
        ResetBatchProcedures();
        TBatchProceduresRec& batch = BatchProcedures();
        batch.BatchRootFolder = UnicodeFromPath(root);
        batch.Zip_Too = true;
        batch.Computations_In_Place_Not_temp_dir = true;
        auto chosen = Chosen(paths);
        auto doc = Made(*chosen, c.mode);
        std::vector<fs::path> zips;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.path().extension() == ".zip")
                zips.push_back(entry.path());
        std::sort(zips.begin(), zips.end());
        ASSERT_EQ(zips.size(), c.archives.size());
        std::vector<std::set<std::string>> found;
        for (const fs::path& z : zips) {
            std::set<std::string> names;
            for (const std::string& n : ZipEntries(z))
                names.insert(fs::path(n).filename().string());
            found.push_back(names);
        }
        std::sort(found.begin(), found.end());
        std::vector<std::set<std::string>> wanted = c.archives;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(found, wanted);
    }
}

TEST_F(WordlistMakingTest, NoTextsMakesNothingAndSaysSo) {
    TQBFileDetails none(false, kToolWordList);
    bool ok = true;
    auto doc = Made(none, bm_no_batch, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(doc->Words().Count(), 0);
}

TEST(WordlistUppercaseChunkTest, UpperCasesAsTheSimpleMappingDoes) {
    const UnicodeString ascii = u"the quick brown fox jumps over the lazy dog @[`{ 0129 AZaz";
    // A letter beyond ASCII and a surrogate pair at every place around the blocks of ASCII.
    std::vector<UnicodeString> texts = {u"", u"a", ascii, ascii + ascii + ascii};
    for (size_t at = 0; at < 40; at += 3) {
        UnicodeString t = ascii;
        t.insert(at, u"\u00e9\u00df\u0131");
        texts.push_back(t);
        UnicodeString pair = ascii;
        pair.insert(at, u"\U00010428x\U00010429");
        texts.push_back(pair);
    }
    // A lone surrogate, and the Turkic locale's dotted capital.
    texts.push_back(UnicodeString(u"ab") + char16_t{0xD801} + u"cdefghijklmnopqrstuvwxyz");
    for (const uint32_t lcid : {0x0409u, 0x041Fu, 0x0407u}) {
        for (const UnicodeString& text : texts) {
            UnicodeString wanted = text;
            UppercaseInPlaceSimple(wanted.data(), wanted.size(), lcid);
            UnicodeString got = text;
            UppercaseChunk(got.data(), got.size(), lcid);
            EXPECT_EQ(got, wanted) << UnicodeToUTF8(text) << " lcid " << lcid;
        }
    }
}

// A list of many words in no order, among them words the collation finds equal (a soft hyphen,
// which it passes over) and the same word several times with other frequencies, so that the order
// of equal rows shows. Each row's frequency is its own.
std::unique_ptr<TQBWordList> ManyWordsList() {
    auto list = testing_support::MakeWordList();
    std::mt19937 random(79);
    const UnicodeString letters = u"abcdeCEgz\u00e9\u00e8";
    int32_t f = 1;
    const auto add = [&](UnicodeString word) {
        TWordlist_entry_rec rec;
        rec.w = std::move(word);
        rec.f = f++;
        list->Add(std::make_unique<TWordlistEntry>(list.get(), list->OperatingInUnicode(), std::move(rec)));
    };
    while (list->Count() < 12000) {
        UnicodeString word;
        const auto length = 1 + random() % 7;
        for (uint32_t k = 0; k < length; ++k)
            word += letters[random() % letters.size()];
        add(word);
        if (random() % 5 == 0)
            add(word);
        if (random() % 7 == 0)
            add(word.substr(0, 1) + u"\u00ad" + word.substr(1));
    }
    return list;
}

TEST(WordListSortOnThreadsTest, GivesTheOneThreadOrderEqualRowsIncluded) {
    struct TCase {
        const char* name;
        bool ascending;
        const char16_t* custom_order;
    };
    const TCase cases[] = {
        {"alphabetical", true, u""},
        {"alphabetical descending", false, u""},
        {"a user's order", true, u"z e a"},
    };
    for (const TCase& c : cases) {
        const auto prepared = [&] {
            auto list = ManyWordsList();
            list->SetSortAscends(0, c.ascending);
            if (*c.custom_order)
                list->SetCustomSorting(c.custom_order);
            return list;
        };
        auto one_thread = prepared();
        SortWordListAlphabetically(*one_thread, 1);
        const std::vector<std::string> wanted = Rows(*one_thread);
        // The fixture holds rows that sort equal, whose order only the one-thread steps decide.
        bool has_equal_rows = false;
        for (int32_t r = 1; r < one_thread->Count() && !has_equal_rows; ++r) {
            const TWordlistEntry& before = *one_thread->WordEntry(r - 1);
            has_equal_rows = one_thread->CompareAlphabetically(before, *one_thread->WordEntry(r)) == 0;
        }
        ASSERT_TRUE(has_equal_rows) << c.name;
        for (const int32_t threads : {1, 2, 8}) {
            auto list = prepared();
            SortWordListAlphabetically(*list, threads);
            EXPECT_EQ(Rows(*list), wanted) << c.name << ", " << threads << " threads";
            EXPECT_EQ(list->SortSettings.sort_is_alph_ascending, one_thread->SortSettings.sort_is_alph_ascending)
                << c.name;
        }
    }
}

TEST(WordListSortOnThreadsTest, TheOneThreadSortByKeyStartsGivesTheOrderOfTheCollatorsCompares) {
    // The many words, and words that start alike for longer than eight key bytes, among them
    // words the collation finds equal (a soft hyphen, a combining accent against a precomposed
    // one) and words that differ only in case, hyphens or apostrophes.
    const auto prepared = [](bool ascending) {
        auto list = ManyWordsList();
        int32_t f = 100000;
        for (const char16_t* word :
             {u"COUNTERREVOLUTIONARY", u"COUNTERREVOLUTION", u"COUNTER-REVOLUTION", u"COUNTER\u00adREVOLUTION",
              u"counterrevolution", u"COUNTERREVOLUTIONS", u"COUNTER'REVOLUTION", u"CO\u0301UNTERREVOLUTION",
              u"C\u00d3UNTERREVOLUTION", u"COUNTERREVOLUTION", u"COUNTERREVOLUTIONARIES", u"COUNTERREVOLUTIONARY"}) {
            TWordlist_entry_rec rec;
            rec.w = word;
            rec.f = f++;
            list->Add(std::make_unique<TWordlistEntry>(list.get(), list->OperatingInUnicode(), std::move(rec)));
        }
        list->SetSortAscends(0, ascending);
        return list;
    };
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        // Every compare by the collator.
        auto plain = prepared(ascending);
        plain->SetSortLevel(0, wordlist_alphabetical);
        plain->DoASort(-1, 0, plain->Count() - 1, false);
        auto by_keys = prepared(ascending);
        ASSERT_TRUE(by_keys->MakeKeyStarts());
        by_keys->ForgetKeyStarts();
        SortWordListAlphabetically(*by_keys, 1);
        EXPECT_EQ(Rows(*by_keys), Rows(*plain));
    }
}

} // namespace
} // namespace phrasel
