/*
 * Runs the search engines over short texts in memory and checks what each search reports. A typed
 * word is parsed into an item, Prepare gives the engine a classified buffer and two events, and
 * SearchAndDo then sends hits to the found event and one word count at the end. The fixture keeps
 * both in vectors that grow from search to search, so a test that searches its engine again clears
 * the hits first. The short-text tests take a smaller path, with just a word and a buffer going in
 * and a yes or no coming out.
 */
#include "text/search_engines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/logging.h"
#include "platform/runtime.h"
#include "search_test_buffer.h"

namespace phrasel {
namespace {

using testing::ParsedWord;
using testing::TTestBuffer;

class SearchLoop : public ::testing::Test {
protected:
    SearchLoop() : engine(true, true, 0x0409, nullptr) {}

    void SetUp() override { ResetRuntimeForTests(); }

    // Prepares the engine on buffer as a concordance run does; the found event records each hit
    // and answers accept(hit number).
    void Prepare(TTestBuffer& b, int32_t file_size = 0) {
        buffer = &b;
        // The engine gets raw pointers into b, so b has to outlive the searches made on it.
        std::vector<uint16_t>& kinds = b.Kinds();
        // The end pointer is on the second closing zero: for "cat" there are 3 + 2 kinds and it
        // points at index 4.
        engine.PrepareForConcordancing(
            u"/texts/sample.txt", b.Text().c_str(), kinds.data(), &kinds.back(), file_size, b.Characters(), 0,
            false,
            [this](TSearchAndDoEngine& sender, TSearchFound_Rec& found) {
                EXPECT_EQ(&sender, &engine);
                hits.push_back(found);
                // The hit is stored before accept is asked, so hit numbers start at 1 and a
                // refused hit is in hits too. accept is looked up at each call, which lets a test
                // change it without preparing again.
                return accept(static_cast<int32_t>(hits.size()));
            },
            [this](TSearchAndDoEngine&, TSearchStatsRec& stats) { word_counts.push_back(stats); });
    }

    std::vector<int32_t> Starts() const {
        std::vector<int32_t> starts;
        for (const TSearchFound_Rec& h : hits)
            starts.push_back(h.hit_pos_in_characters);
        return starts;
    }

    TSearchAndDoEngine engine;
    TTestBuffer* buffer = nullptr;
    std::vector<TSearchFound_Rec> hits;
    std::vector<TSearchStatsRec> word_counts;
    std::function<bool(int32_t)> accept = [](int32_t) { return true; };
};

// With something missing the search gives false and sends no event, not even the word count. The
// gaps are tried one at a time: no preparation, no item, an item without search text, no buffer.
TEST_F(SearchLoop, SearchThatCannotStart) {
    TTestBuffer b(u"cat");
    new_search_word_format_rec item = ParsedWord(u"cat");
    EXPECT_FALSE(engine.SearchAndDo(&item)) << "not prepared: no found event";
    Prepare(b);
    EXPECT_FALSE(engine.SearchAndDo(nullptr));
    new_search_word_format_rec empty;
    EXPECT_FALSE(engine.SearchAndDo(&empty));
    engine.SetABuffer(nullptr);
    EXPECT_FALSE(engine.SearchAndDo(&item));
    EXPECT_TRUE(hits.empty());
    EXPECT_TRUE(word_counts.empty());
}

TEST_F(SearchLoop, NoHitGivesOneWordCountEvent) {
    TTestBuffer b(u"the dog sat. It ran");
    Prepare(b);
    const new_search_word_format_rec item = ParsedWord(u"cat");
    EXPECT_TRUE(engine.SearchAndDo(&item));
    EXPECT_TRUE(hits.empty());
    ASSERT_EQ(word_counts.size(), 1u);
    // Words are counted over both sentences (the, dog, sat, It, ran), while unit numbers start at
    // 0, so the second sentence is number 1.
    EXPECT_EQ(word_counts[0].words, 5);
    EXPECT_EQ(word_counts[0].UnitNumber(tuSentence), 1);
}

TEST_F(SearchLoop, HitRecord) {
    TTestBuffer b(u"a cat sat. The cat");
    Prepare(b, 200);
    // Stands for 64 bytes of the file before this buffer. The percentage adds them to the hit's
    // own offset, taken at two bytes a character.
    engine.FileBytePos = 64;
    const new_search_word_format_rec item = ParsedWord(u"cat");
    ASSERT_TRUE(engine.SearchAndDo(&item, 3));
    ASSERT_EQ(hits.size(), 2u);
    const TSearchFound_Rec& h = hits[1];
    EXPECT_EQ(h.start_of_text, b.Text().c_str());
    EXPECT_EQ(h.start_of_memory, b.Text().c_str());
    EXPECT_EQ(h.where_hit_started, b.Text().c_str() + 15);
    EXPECT_EQ(h.hit_pos_in_wchar_kinds, 15);
    EXPECT_EQ(h.hit_pos_in_characters, 15);
    EXPECT_EQ(h.hit_characters, 3);
    EXPECT_EQ(h.exact_hit_len, 3);
    EXPECT_EQ(h.search_number, 3);
    EXPECT_EQ(h.FileBytePos, 64u);
    EXPECT_EQ(h.percent_of_file, 47) << "(15 * 2 + 64) * 100 / 200";
    // Four words come before the hit (a, cat, sat, The) and the hit is not counted. Its position
    // in the sentence does include it: The is 1, cat is 2.
    EXPECT_EQ(h.count_stats.words, 4);
    EXPECT_EQ(h.count_stats.UnitNumber(tuSentence), 1);
    EXPECT_EQ(h.count_stats.PositionInUnit(tuSentence), 2);
    EXPECT_EQ(h.count_stats.UnitNumber(tuHeading), -1) << "outside any heading";
    EXPECT_EQ(h.count_stats.PositionInUnit(tuHeading), -1);
    EXPECT_EQ(engine.HitsReported(), 2);
}

TEST_F(SearchLoop, HitInsideAHeadingKeepsItsNumber) {
    TTestBuffer b;
    b.AddMarker(u"<h>", 18).Add(u"big cat").AddMarker(u"</h>", 19).Add(u" cat");
    Prepare(b);
    TTagsFoundArray tags{};
    // Entries count from marker 14, so markers 18 and 19 are entries 4 and 5.
    tags[4] = 1;
    tags[5] = 1;
    engine.SetArrayOfTagsFound(tags);
    const new_search_word_format_rec item = ParsedWord(u"cat");
    ASSERT_TRUE(engine.SearchAndDo(&item));
    ASSERT_EQ(hits.size(), 2u);
    // The first heading is number 0 and "cat" is its second word. The closing marker ends the
    // unit, so the later "cat" is in no heading.
    EXPECT_EQ(hits[0].count_stats.UnitNumber(tuHeading), 0);
    EXPECT_EQ(hits[0].count_stats.PositionInUnit(tuHeading), 2);
    EXPECT_EQ(hits[1].count_stats.UnitNumber(tuHeading), -1);
}

TEST_F(SearchLoop, LimitsCountOnlyAcceptedHits) {
    TTestBuffer b(u"cat cat cat cat");
    new_search_word_format_rec item = ParsedWord(u"cat");
    Prepare(b);
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 4, 8, 12})) << "n_to_find 0: no limit";

    hits.clear();
    item.n_to_find = 2;
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 4}));

    hits.clear();
    // The limit is still 2: hit 1 is refused, hits 2 and 3 use it up, and the "cat" at 12 is not
    // reached.
    accept = [](int32_t n) { return n != 1; };
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 4, 8})) << "the refused first hit does not count";
    // word_counts is not cleared in between, so 3 means one event per search, including the two
    // that stopped at the limit.
    EXPECT_EQ(word_counts.size(), 3u);
}

TEST_F(SearchLoop, FoundEnoughAndCancelEndAfterTheCurrentHit) {
    TTestBuffer b(u"cat cat cat cat");
    const new_search_word_format_rec item = ParsedWord(u"cat");
    Prepare(b);
    accept = [this](int32_t n) {
        if (n == 2)
            engine.FoundEnough();
        return true;
    };
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_EQ(hits.size(), 2u);

    hits.clear();
    accept = [this](int32_t n) {
        if (n == 3)
            engine.Cancel();
        return true;
    };
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_EQ(hits.size(), 3u);
    // The flag can still be read after the search returns, so clearing it is left to the next
    // search.
    EXPECT_TRUE(engine.Cancelled());

    hits.clear();
    accept = [](int32_t) { return true; };
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_EQ(hits.size(), 4u) << "the flags live for one search";
    // Stopping early, by either call, neither skips the word-count event nor makes the result
    // false.
    EXPECT_EQ(word_counts.size(), 3u);
}

TEST_F(SearchLoop, OverlappingHitsAreAllReported) {
    TTestBuffer b(u"banana bananas");
    Prepare(b);
    const new_search_word_format_rec item = ParsedWord(u"*ana*");
    // The outer stars lift the word-edge conditions, so the text sought is "ana" and a hit starts
    // there, not at the start of the word. After the hit at 1 the search goes on inside it, which
    // is how 3 is found.
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_EQ(Starts(), (std::vector<int32_t>{1, 3, 8, 10}));
}

TEST_F(SearchLoop, EachEngineHasItsOwnStartClampedToTheBuffer) {
    TTestBuffer b(u"cat sat cat");
    const new_search_word_format_rec item = ParsedWord(u"cat");
    Prepare(b);
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 8})) << "a start of 0 finds the hit at index 0";

    hits.clear();
    engine.SetSearchStart(1);
    TSearchAndDoEngine window(true, true, 0x0409, nullptr);
    std::vector<int32_t> window_hits;
    window.PrepareFirst(
        u"cat and cat", -1, 0,
        [&](TSearchAndDoEngine&, TSearchFound_Rec& f) {
            window_hits.push_back(f.hit_pos_in_characters);
            return true;
        },
        nullptr);
    ASSERT_TRUE(window.SearchAndDo(&item));
    EXPECT_EQ(window_hits, (std::vector<int32_t>{0, 8})) << "another engine's start does not move this one";
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_EQ(Starts(), (std::vector<int32_t>{8})) << "the start counts characters";

    hits.clear();
    engine.SetSearchStart(1000);
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_TRUE(hits.empty());

    engine.SetSearchStart(-5);
    EXPECT_EQ(engine.SearchStart(), 0);
    engine.SetSearchStart(4);
    Prepare(b);
    EXPECT_EQ(engine.SearchStart(), 0) << "a new buffer starts at its beginning";
}

TEST_F(SearchLoop, SearchLeavesTheItemAlone) {
    TTestBuffer b(u"The cat, the CAT");
    Prepare(b);
    const new_search_word_format_rec item = ParsedWord(u"==CAT");
    const new_search_word_format_rec before = item;
    ASSERT_TRUE(engine.SearchAndDo(&item));
    // The "==" makes case count, so "cat" at 4 is passed over and "CAT" at 13 is the one hit.
    EXPECT_EQ(Starts(), (std::vector<int32_t>{13}));
    EXPECT_EQ(item, before);
    EXPECT_FALSE(item.copies_converted);
}

TEST_F(SearchLoop, FailureInAnEventNamesTheFileAndTheWord) {
    TTestBuffer b(u"cat");
    Prepare(b);
    accept = [](int32_t) -> bool { throw std::runtime_error("boom"); };
    const new_search_word_format_rec item = ParsedWord(u"c*t");
    try {
        engine.SearchAndDo(&item);
        FAIL() << "no exception";
    } catch (const ESearchProblem& e) {
        // The file name is the one given to Prepare and the word is as typed, with its star. The
        // text of the original exception, "boom", is not part of the message.
        EXPECT_EQ(std::string(e.what()), "problem searching /texts/sample.txt for \"c*t\"");
    }
}

TEST_F(SearchLoop, UnitEndHookBelongsToItsEngine) {
    TTestBuffer b(u"One cat. Two cats.");
    Prepare(b);
    // Kind and number are packed as kind * 10 + number, so {10, 11} means units 0 and 1 of kind 1,
    // the two sentences in order.
    std::vector<int32_t> main_units;
    engine.SetUnitEndHook(
        [&](int32_t kind, int32_t number, int32_t) { main_units.push_back(kind * 10 + number); });
    TAdditionalSearchAndDoEngine window(true, true, 0x0409, nullptr);
    window.PrepareFirst(
        u"A. B. C.", -1, 0, [](TSearchAndDoEngine&, TSearchFound_Rec&) { return true; }, nullptr);
    const new_search_word_format_rec item = ParsedWord(u"cat");
    ASSERT_TRUE(window.SearchAndDo(&item));
    EXPECT_TRUE(main_units.empty());
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_EQ(main_units, (std::vector<int32_t>{10, 11}));
    EXPECT_TRUE(window.IsAdditionalEngine);
}

TEST_F(SearchLoop, AllowablesJoinWordsInTheEnginesKinds) {
    TTestBuffer b(u"don't stop");
    Prepare(b);
    const new_search_word_format_rec item = ParsedWord(u"t");
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_EQ(hits.size(), 1u);
    // Until now the apostrophe parted words and "t" was a whole word. From here "don't" is one
    // word, so "t" has no word start and the count is 2.
    engine.HandleAllowables(u"'", false, false);
    hits.clear();
    engine.ClearChunkTextStats();
    ASSERT_TRUE(engine.SearchAndDo(&item));
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(word_counts.back().words, 2);
}

TEST_F(SearchLoop, PrepareFirstClassifiesTheBuffer) {
    TSearchAndDoEngine window(false, true, 0x0409, nullptr);
    std::vector<int32_t> starts;
    const std::u16string text = u"in the\r\nend";
    // The length of -1 leaves the measuring to the engine: 6 characters, 2 for the line break and
    // 3 more give the 11 checked below.
    window.PrepareFirst(
        text.c_str(), -1, 0,
        [&](TSearchAndDoEngine&, TSearchFound_Rec& f) {
            starts.push_back(f.hit_pos_in_characters);
            EXPECT_EQ(f.percent_of_file, 0) << "no file size";
            return true;
        },
        nullptr);
    EXPECT_EQ(window.BufferLength(), 11);
    // The single space in the search word has to match the two-character line break between "the"
    // and "end".
    const new_search_word_format_rec item = ParsedWord(u"the end");
    ASSERT_TRUE(window.SearchAndDo(&item));
    EXPECT_EQ(starts, (std::vector<int32_t>{3}));
}

TEST_F(SearchLoop, LogLines) {
    char tmpl[] = "/tmp/search_engines_log_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path folder = tmpl;
    ResetLoggingForTests();
    SetLogFilename(UnicodeFromPath(folder / "phrasel.log"));
    // Logging stays on until both engines have searched, so the silence of the additional engine
    // comes from the engine and not from the switch.
    SetLoggingOn(true);

    TTestBuffer b(u"a cat <b>sat</b>");
    Prepare(b);
    const new_search_word_format_rec item = ParsedWord(u"cat");
    ASSERT_TRUE(engine.SearchAndDo(&item));
    TAdditionalSearchAndDoEngine window(true, true, 0x0409, nullptr);
    window.PrepareFirst(
        u"quiet cat", -1, 0, [](TSearchAndDoEngine&, TSearchFound_Rec&) { return true; }, nullptr);
    ASSERT_TRUE(window.SearchAndDo(&item));
    SetLoggingOn(false);

    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(UnicodeFromPath(folder / "phrasel.log"), bytes));
    const std::string log = bytes;
    EXPECT_NE(log.find("seeking \n\"CAT\"\n\"cat\"\n\"Cat\"\nand file begins \"a cat"), std::string::npos)
        << log;
    // Character 2 at two bytes each is byte 4. The tag symbols in the buffer are written as < and
    // > again, and the one word counted is the "a" before the hit.
    EXPECT_NE(log.find("(1) \"cat <b>sat</b>\" at chunk 000000+000002= byte 000004\tdone: 000000\tto go: "
                       "000010\t0% words = 1"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("quiet"), std::string::npos) << "an additional engine writes no log lines";
    ResetLoggingForTests();
    std::filesystem::remove_all(folder);
}

// ---- Short texts ----------------------------------------------------------------------------------

TEST(WLSearch, QuickSearchOfShortTexts) {
    TWLSearchAndDo engine(true, true, 0x0409, nullptr);
    engine.SetSearchWord(u"Cat", kSFWordStart | kSFWordEnd);
    EXPECT_EQ(engine.search_text, u"CAT");
    EXPECT_EQ(engine.lo_copy, u"cat");
    EXPECT_EQ(engine.title_copy, u"Cat");
    const std::u16string the_cat = u"the cat ";
    engine.SetABuffer(the_cat.c_str());
    EXPECT_TRUE(engine.QuickSearchFoundIgnoringTags());
    const std::u16string concat = u"concat ";
    engine.SetABuffer(concat.c_str());
    EXPECT_FALSE(engine.QuickSearchFoundIgnoringTags());
    // The buffer is still "concat ". Without the word-start flag the "cat" at its end is enough.
    engine.SetSearchWord(u"cat", kSFWordEnd); // typed "*cat"
    EXPECT_TRUE(engine.QuickSearchFoundIgnoringTags());

    engine.SetSearchWord(u"Cat", kSFCaseSensitive | kSFWordStart | kSFWordEnd);
    engine.SetABuffer(the_cat.c_str());
    EXPECT_FALSE(engine.QuickSearchFoundIgnoringTags()) << "case-sensitive";
}

TEST(WLSearch, LengthTestLeavesOutATrailingStar) {
    TWLSearchAndDo engine(true, true, 0x0409, nullptr);
    // Three characters are too few for "abcd". "abc" with the star symbol is four units long too,
    // but it fits because the star may match nothing.
    const std::u16string abc = u"abc";
    engine.SetABuffer(abc.c_str());
    engine.SetSearchWord(u"abcd", kSFWordStart | kSFWordEnd);
    EXPECT_FALSE(engine.QuickSearchFoundIgnoringTags());
    engine.SetSearchWord(UnicodeString(u"abc") + kSymAnyChars, kSFWordStart | kSFWordEnd);
    EXPECT_TRUE(engine.QuickSearchFoundIgnoringTags());
}

TEST(SearchFoundList, SortsByDistanceFromTheBufferStart) {
    const char16_t text[] = u"abcdef";
    TSearchFoundList list;
    // Added out of order, so sorting has to change the list to 1, 3, 4.
    for (int32_t offset : {4, 1, 3}) {
        TSearchFound_Rec r;
        r.start_of_memory = text;
        r.where_hit_started = text + offset;
        list.Add(std::make_unique<TSearchFoundHolder>(r));
    }
    list.SetSortKeys(0);
    ASSERT_TRUE(list.Sort());
    EXPECT_EQ(list[0].fData.where_hit_started, text + 1);
    EXPECT_EQ(list[2].fData.where_hit_started, text + 4);
}

} // namespace
} // namespace phrasel
