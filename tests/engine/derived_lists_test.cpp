// Tests of the pieces the derived lists share (engine/derived_lists.h): the run counter against a
// plain map on generated runs, through the growth of its table, for texts and for word indexes.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "engine/derived_lists.h"
#include "tests/engine/conc_test_lines.h"

namespace phrasel::testing {
namespace {

TEST(RunCounterTest, TextsAreCountedAndFoundAsAMapDoesThroughTheGrowth) {
    std::mt19937 random(7);
    TTextCounter counter;
    std::map<UnicodeString, int32_t> counts;
    std::map<UnicodeString, int32_t> index_of;
    // Texts of 1 to 12 characters from a small alphabet, so that many repeat and some share their
    // first characters; far more than the first table holds.
    for (int32_t i = 0; i < 60000; ++i) {
        UnicodeString text(1 + random() % 12, u'a');
        for (char16_t& c : text)
            c = static_cast<char16_t>(u'a' + random() % 3);
        const int32_t index = counter.Count(text);
        ++counts[text];
        const auto [at, added] = index_of.emplace(text, index);
        ASSERT_EQ(at->second, index) << "the index of a text stays";
        if (added) {
            ASSERT_EQ(index, static_cast<int32_t>(index_of.size()) - 1) << "indexes in the order first met";
        }
    }
    EXPECT_EQ(counter.Count(u""), -1);
    ASSERT_EQ(counter.Size(), counts.size());
    for (const auto& [text, index] : index_of) {
        EXPECT_EQ(counter.Text(index), text);
        EXPECT_EQ(counter.CountOf(index), counts[text]);
        EXPECT_EQ(counter.Find(text), index);
    }
    EXPECT_EQ(counter.Find(u"abcabcabcabcabc"), -1);
    EXPECT_EQ(counter.Find(u""), -1);
    counter.Clear();
    EXPECT_EQ(counter.Find(u"a"), -1);
}

TEST(RunCounterTest, CountingWithHashesAndHintsGivesThePlainCount) {
    std::mt19937 random(5);
    TTextCounter plain;
    TTextCounter hinted;
    // Hints before anything was counted touch nothing.
    hinted.PrefetchSlot(1);
    hinted.PrefetchEntry(1);
    hinted.PrefetchUnits(1);
    // Batches of texts, hinted all together and then counted in order, through several growths.
    std::vector<UnicodeString> batch;
    for (int32_t round = 0; round < 4000; ++round) {
        batch.clear();
        for (int32_t k = 0; k < 11; ++k) {
            UnicodeString text(1 + random() % 9, u'a');
            for (char16_t& c : text)
                c = static_cast<char16_t>(u'a' + random() % 4);
            batch.push_back(text);
        }
        for (const UnicodeString& text : batch)
            hinted.PrefetchSlot(TTextCounter::HashOf(text));
        for (const UnicodeString& text : batch) {
            hinted.PrefetchEntry(TTextCounter::HashOf(text));
            hinted.PrefetchUnits(TTextCounter::HashOf(text));
        }
        for (const UnicodeString& text : batch)
            ASSERT_EQ(hinted.Count(text, 0, TTextCounter::HashOf(text)), plain.Count(text)) << "round " << round;
    }
    ASSERT_EQ(hinted.Size(), plain.Size());
    for (int32_t i = 0; i < static_cast<int32_t>(plain.Size()); ++i) {
        EXPECT_EQ(hinted.Text(i), plain.Text(i));
        EXPECT_EQ(hinted.CountOf(i), plain.CountOf(i));
        EXPECT_EQ(hinted.Find(plain.Text(i)), i);
    }
}

TEST(RunCounterTest, RunsOfIndexesKeepTheirFirstValue) {
    TRunCounter<int32_t> counter;
    const std::vector<std::vector<int32_t>> runs = {{1, 2}, {1, 2, 3}, {2, 1}, {1, 2}, {1}, {1, 2, 3}, {1, 2}};
    for (size_t i = 0; i < runs.size(); ++i)
        counter.Count(runs[i], static_cast<int32_t>(i));
    ASSERT_EQ(counter.Size(), 4u);
    const int32_t pair = counter.Find(std::vector<int32_t>{1, 2});
    ASSERT_EQ(pair, 0);
    EXPECT_EQ(counter.CountOf(pair), 3);
    EXPECT_EQ(counter.ValueOf(pair), 0);
    EXPECT_EQ(counter.CountOf(counter.Find(std::vector<int32_t>{1, 2, 3})), 2);
    EXPECT_EQ(counter.ValueOf(counter.Find(std::vector<int32_t>{1, 2, 3})), 1);
    EXPECT_EQ(counter.CountOf(counter.Find(std::vector<int32_t>{2, 1})), 1);
    EXPECT_EQ(counter.Find(std::vector<int32_t>{2}), -1);
    const std::span<const int32_t> run = counter.Run(counter.Find(std::vector<int32_t>{1}));
    EXPECT_EQ(std::vector<int32_t>(run.begin(), run.end()), std::vector<int32_t>{1});
}

TEST(DerivedLineWordsTest, WordsOfTheWidenedPartAreThoseOfTheWholeLine) {
    TFakeConcDocument document;
    std::unique_ptr<TConcordanceList> lines = MakeConcList(document);
    std::mt19937 random(11);
    const std::vector<UnicodeString> words = {u"a", u"caf\u00e9", u"time,", u"<b>x</b>", u"it's", u"--", u"\u00e6on"};
    UnicodeString whole;
    for (int32_t n = 0; n < 300; ++n) {
        // Lines of 3 to 20 words; the node anywhere; some lines held in UTF-16.
        const int32_t count = 3 + static_cast<int32_t>(random() % 18);
        UnicodeString text;
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0)
                text += u' ';
            text += words[random() % words.size()];
        }
        if (n % 7 == 0)
            text += u" \u0436";
        text += u" .";
        const int32_t node = static_cast<int32_t>(random() % count);
        const TPhraselEntryRec line = MakeLineRec(text, node);
        const int32_t lowest = 45 + static_cast<int32_t>(random() % 6);
        const int32_t highest = 50 + static_cast<int32_t>(random() % 6);
        TDerivedLineWords cut(*lines, true, 0x0409, false);
        cut.SetLine(line, lowest, highest);
        const UnicodeStringView full = line.conc_line.View(whole);
        for (int32_t code = lowest; code <= highest; ++code)
            ASSERT_EQ(cut.Word(code), lines->WordViewAtPosition(line, full, code))
                << "line " << n << " code " << code;
    }
}

} // namespace
} // namespace phrasel::testing
