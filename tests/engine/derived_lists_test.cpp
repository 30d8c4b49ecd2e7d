// Tests of the pieces the derived lists share (engine/derived_lists.h): the run counter against a
// plain map on generated runs, through the growth of its table, for texts and for word indexes;
// the words of a line cut from its widened part and taken as ids, against the words of the whole
// line.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/derived_lists.h"
#include "platform/codepage.h"
#include "platform/lemmatiser.h"
#include "tests/engine/conc_test_lines.h"
#include "tests/engine/phrasel_document_test_support.h"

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

class DerivedWordIdsTest : public TDocumentTest {
protected:
    void TearDown() override {
        ClearOne(kToolConcordance, lmsLemmaList);
        TDocumentTest::TearDown();
    }
};

TEST_F(DerivedWordIdsTest, IdsStandForTheWordsOfEachPositionWithFoldingAndLemmas) {
    const UnicodeString lemmas = WriteText("lemmas.txt", "go -> went, gone\ntime -> times\n");
    ASSERT_TRUE(LoadedOne(kToolConcordance, lemmas, lmsLemmaList, {}, {}, 0x0409));
    TFakeConcDocument document;
    std::unique_ptr<TConcordanceList> lines = MakeConcList(document);
    const std::vector<UnicodeString> vocabulary = {u"go",   u"Went",     u"GONE",      u"times",
                                                   u"Time", u"time",     u"caf\u00e9", u"CAF\u00c9",
                                                   u"it's", u"<b>x</b>", u"\u00e6on",  u"a,"};
    struct Case {
        bool case_sensitive;
        bool using_lemmas;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.case_sensitive ? "case-sensitive" : "folded") +
                     (c.using_lemmas ? ", lemmas" : ""));
        std::mt19937 random(17);
        TDerivedLineWords plain(*lines, c.case_sensitive, 0x0409, c.using_lemmas);
        TDerivedWordIds ids(*lines, c.case_sensitive, 0x0409, c.using_lemmas);
        std::map<UnicodeString, int32_t> id_of;
        std::map<int32_t, UnicodeString> text_of;
        for (int32_t n = 0; n < 1500; ++n) {
            const int32_t count = 2 + static_cast<int32_t>(random() % 14);
            UnicodeString text;
            for (int32_t i = 0; i < count; ++i) {
                if (i > 0)
                    text += u' ';
                // Now and then a word of many: short and long forms enough to grow the table.
                const uint32_t pick = random() % (vocabulary.size() + 2);
                if (pick == vocabulary.size())
                    text += u"w" + UTF8ToUnicode(std::to_string(random() % 2000));
                else if (pick == vocabulary.size() + 1)
                    text += u"Extraordinary" + UTF8ToUnicode(std::to_string(random() % 1000));
                else
                    text += vocabulary[pick];
            }
            if (n % 5 == 0)
                text += u" \u0436";
            text += u" .";
            const TPhraselEntryRec line = MakeLineRec(text, static_cast<int32_t>(random() % count));
            const int32_t lowest = 44 + static_cast<int32_t>(random() % 7);
            const int32_t highest = 50 + static_cast<int32_t>(random() % 7);
            plain.SetLine(line, lowest, highest);
            ids.SetLine(line, lowest, highest);
            for (int32_t code = lowest; code <= highest; ++code) {
                bool plain_lemma = false;
                bool id_lemma = true;
                const UnicodeString word(plain.Word(code, &plain_lemma));
                const int32_t id = ids.WordId(code, &id_lemma);
                EXPECT_EQ(id_lemma, plain_lemma) << "line " << n << " code " << code;
                if (word.empty()) {
                    EXPECT_EQ(id, -1) << "line " << n << " code " << code;
                    continue;
                }
                ASSERT_GE(id, 0) << "line " << n << " code " << code;
                EXPECT_EQ(ids.Text(id), word) << "line " << n << " code " << code;
                // One id a text, one text an id.
                EXPECT_EQ(id_of.emplace(word, id).first->second, id);
                EXPECT_EQ(text_of.emplace(id, word).first->second, word);
            }
        }
        EXPECT_GE(ids.Size(), id_of.size());
        EXPECT_GT(id_of.size(), 600u) << "more forms than half the first table holds";
        if (c.using_lemmas && !c.case_sensitive) {
            // Away from the node a form is counted as its head.
            EXPECT_EQ(id_of.count(u"WENT"), 1u) << "the node keeps its form";
            EXPECT_EQ(id_of.count(u"GO"), 1u);
        }
    }
}

TEST_F(DerivedWordIdsTest, CodesOutsideALineAreRefusedAndAllOthersTaken) {
    TFakeConcDocument document;
    std::unique_ptr<TConcordanceList> lines = MakeConcList(document);
    TDerivedWordIds ids(*lines, false, 0x0409, false);
    const TPhraselEntryRec line = MakeLineRec(u"a time b .", 1);
    EXPECT_THROW(ids.SetLine(line, -1, 50), std::out_of_range);
    EXPECT_THROW(ids.SetLine(line, 50, TDerivedWordIds::kMaxCodes), std::out_of_range);
    // Every code a line may have is taken.
    EXPECT_NO_THROW(ids.SetLine(line, kSpanLowest, kSpanHighest));
    EXPECT_EQ(ids.WordId(kSpanHighest), -1);
    ids.SetLine(line, 49, 51);
    EXPECT_EQ(ids.Text(ids.WordId(49)), u"A");
    EXPECT_EQ(ids.Text(ids.WordId(51)), u"B");
}

} // namespace
} // namespace phrasel::testing
