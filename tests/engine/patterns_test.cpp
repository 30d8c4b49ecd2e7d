// Tests of the patterns of concordance lines (engine/patterns.h): ranking per position with uneven
// numbers of words, the minimum length and frequency, the counts ranked against a plain ranking,
// the right-to-left columns, a stop in the middle, many lines counted on a thread of their own, the
// entry stream and its older form, and a real run of the document.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/derived_lists.h"
#include "engine/patterns.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/streams.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/engine/conc_test_lines.h"

namespace phrasel::testing {
namespace {

// The grid column of a position code in a list read left to right.
constexpr int32_t ColumnOf(int32_t code) {
    return code - 44;
}

class PatternsTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        fDoc.settings.Setminimum_word_length(0);
        fDoc.settings.Setminimum_frequency(1);
        fLines = MakeConcList(fDoc);
        fList = MakeList(fDoc.lcid);
    }
    void TearDown() override {
        fList.reset();
        fLines.reset();
        TDocumentTest::TearDown();
    }

    std::unique_ptr<TPatternsList> MakeList(uint32_t lcid) {
        auto list = std::make_unique<TPatternsList>(EntriesClassOf<TPatternEntry>(), 1, false, 1252, lcid);
        list->SetGridHeadings(MakeDefaultGridHeaderList(kPatternsListType));
        return list;
    }
    void AddLine(UnicodeStringView text, int32_t node) {
        fLines->AddLine(MakeLine(*fLines, UnicodeString(text) + u" .", node));
    }
    bool Compute() { return ComputePatternList(*fList, *fLines, fDoc, fWorkDone); }

    // What grid column col shows in a row: its word and its number.
    UnicodeString Word(int32_t col, int32_t row) {
        int32_t grid_row = row + 1;
        return fList->DrawgridDataRec(col, grid_row, 3, true).text;
    }
    int32_t Freq(int32_t col, int32_t row) { return static_cast<int32_t>(fList->NumericalData(col, row)); }

    TFakeDerivedListDocument fDoc;
    std::unique_ptr<TConcordanceList> fLines;
    std::unique_ptr<TPatternsList> fList;
    bool fWorkDone = false;
};

TEST_F(PatternsTest, RanksEachPositionWithEmptyCellsBelowItsLastWord) {
    AddLine(u"a time b", 1);
    AddLine(u"a time c", 1);
    AddLine(u"d time b", 1);
    AddLine(u"a time e", 1);
    ASSERT_TRUE(Compute());
    EXPECT_TRUE(fWorkDone);
    // L1 has two words, the node one, R1 three: three rows.
    ASSERT_EQ(fList->Count(), 3);
    struct Cell {
        int32_t code;
        int32_t row;
        UnicodeStringView word;
        int32_t freq;
    };
    const Cell cells[] = {
        {49, 0, u"A", 3}, {49, 1, u"D", 1}, {49, 2, u"", 0},  {50, 0, u"TIME", 4}, {50, 1, u"", 0},
        {51, 0, u"B", 2}, {51, 1, u"C", 1}, {51, 2, u"E", 1}, {45, 0, u"", 0},     {55, 2, u"", 0},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " row " << c.row);
        EXPECT_EQ(Word(ColumnOf(c.code), c.row), c.word);
        EXPECT_EQ(Freq(ColumnOf(c.code), c.row), c.freq);
    }
    EXPECT_EQ(Freq(0, 2), 3); // the row number
    // The record of a row: index k is code 45 + k.
    const TPatternEntryRec r = fList->PatternData(0);
    EXPECT_EQ(r.ws[PatternIndexOfCode(51)], u"B");
    EXPECT_EQ(r.freqs[PatternIndexOfCode(50)], 4);
    EXPECT_EQ(r.sw_number, 0);
}

TEST_F(PatternsTest, MinimumLengthLeavesOutWordsOfThatLengthAndMinimumFrequencyTheRarer) {
    // At L1 "ab" twice and "abc" once; at R1 only one-letter words.
    AddLine(u"ab time x", 1);
    AddLine(u"ab time y", 1);
    AddLine(u"abc time x", 1);
    struct Case {
        uint8_t length;
        uint16_t frequency;
        std::vector<UnicodeString> l1;
        std::vector<UnicodeString> r1;
    };
    const Case cases[] = {
        {0, 1, {u"AB", u"ABC"}, {u"X", u"Y"}},
        {0, 0, {u"AB", u"ABC"}, {u"X", u"Y"}}, // no row of its own for a minimum of 0
        {1, 1, {u"AB", u"ABC"}, {}},           // a word as long as the minimum is left out
        {2, 1, {u"ABC"}, {}},
        {3, 1, {}, {}},
        {0, 2, {u"AB"}, {u"X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << int(c.length) << " frequency " << c.frequency);
        fDoc.settings.Setminimum_word_length(c.length);
        fDoc.settings.Setminimum_frequency(c.frequency);
        Compute();
        std::vector<UnicodeString> l1;
        std::vector<UnicodeString> r1;
        for (int32_t row = 0; row < fList->Count(); ++row) {
            if (!Word(ColumnOf(49), row).empty())
                l1.push_back(Word(ColumnOf(49), row));
            if (!Word(ColumnOf(51), row).empty())
                r1.push_back(Word(ColumnOf(51), row));
        }
        EXPECT_EQ(l1, c.l1);
        EXPECT_EQ(r1, c.r1);
        // The rows are as many as the longest position's words: the node's "TIME" passes when
        // nothing else does.
        const size_t node = c.length < 4 && c.frequency <= 3 ? 1 : 0;
        EXPECT_EQ(fList->Count(), static_cast<int32_t>(std::max({c.l1.size(), c.r1.size(), node})));
    }
}

// Words of one frequency rank by the ordinal order of their whole text, whatever order they were
// met in: words alike in their first characters, one a start of another, one past ASCII.
TEST_F(PatternsTest, EqualFrequenciesRankInTheOrdinalOrderOfTheWholeWord) {
    const UnicodeStringView met[] = {u"timer", u"tim\u00e9", u"timekeeper", u"tim", u"timeless", u"timed", u"ti"};
    for (const UnicodeStringView word : met)
        AddLine(UnicodeString(u"time ") + UnicodeString(word) + u" time", 0);
    AddLine(u"time zz time", 0);
    AddLine(u"time zz time", 0);
    ASSERT_TRUE(Compute());
    const UnicodeStringView ranked[] = {u"ZZ",       u"TI",       u"TIM",   u"TIMED",
                                        u"TIMEKEEPER", u"TIMELESS", u"TIMER", u"TIM\u00c9"};
    ASSERT_GE(fList->Count(), static_cast<int32_t>(std::size(ranked)));
    for (size_t row = 0; row < std::size(ranked); ++row)
        EXPECT_EQ(Word(ColumnOf(51), static_cast<int32_t>(row)), ranked[row]) << "row " << row;
}

// The counts ranked against a plain ranking of every word at every position, on generated words
// alike in their first characters (some met nowhere, some below a minimum at every position, some
// at one position only), with each pair of minimums; then more counted after the ranking, which a
// second ranking must see.
TEST_F(PatternsTest, CountsRankAsAPlainRankingOfEveryWordAndSeeCountsAddedLater) {
    TDerivedWordIds words(*fLines, false, fDoc.lcid, false);
    std::mt19937 random(11);
    std::vector<int32_t> ids;
    for (int32_t n = 0; n < 3000; ++n) {
        UnicodeString text = n % 3 == 0 ? u"time" : (n % 3 == 1 ? u"tim" : u"t");
        text += UTF8ToUnicode(std::to_string(random() % 700));
        if (random() % 5 == 0)
            text += u"\u00e9";
        ids.push_back(words.IdOfText(text));
    }
    struct Case {
        int32_t length;
        int32_t frequency;
    };
    const Case cases[] = {{0, 1}, {0, 0}, {0, 2}, {4, 1}, {5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << " frequency " << c.frequency);
        TPatternCounts counts(c.length, c.frequency, words);
        std::vector<std::vector<int32_t>> plain(words.Size(), std::vector<int32_t>(kPatternPositions, 0));
        const auto count = [&](size_t times) {
            for (size_t n = 0; n < times; ++n) {
                const int32_t id = ids[random() % ids.size()];
                const auto k = static_cast<int32_t>(random() % (random() % 2 == 0 ? 3 : kPatternPositions));
                counts.CountWord(id, k);
                ++plain[static_cast<size_t>(id)][static_cast<size_t>(k)];
            }
        };
        const auto expect_plain = [&] {
            const std::vector<std::vector<TPatternTreeRec>> ranked = counts.RankedAtEachPosition();
            ASSERT_EQ(ranked.size(), static_cast<size_t>(kPatternPositions));
            for (int32_t k = 0; k < kPatternPositions; ++k) {
                std::vector<TPatternTreeRec> expected;
                for (size_t id = 0; id < plain.size(); ++id) {
                    const int32_t freq = plain[id][static_cast<size_t>(k)];
                    if (freq > 0 && freq >= c.frequency &&
                        TPatternCounts::WordLength(words.Text(static_cast<int32_t>(id))) > c.length)
                        expected.push_back({static_cast<int32_t>(id), freq});
                }
                std::sort(expected.begin(), expected.end(),
                          [&](const TPatternTreeRec& a, const TPatternTreeRec& b) {
                              return a.freq != b.freq ? a.freq > b.freq : words.Text(a.id) < words.Text(b.id);
                          });
                const std::vector<TPatternTreeRec>& got = ranked[static_cast<size_t>(k)];
                ASSERT_EQ(got.size(), expected.size()) << "position " << k;
                for (size_t r = 0; r < got.size(); ++r) {
                    EXPECT_EQ(got[r].id, expected[r].id) << "position " << k << " row " << r;
                    EXPECT_EQ(got[r].freq, expected[r].freq) << "position " << k << " row " << r;
                }
            }
        };
        count(4000);
        expect_plain();
        count(4000);
        expect_plain();
    }
}

TEST_F(PatternsTest, RightToLeftColumnsMirrorWordsNumbersStatusBarCloudAndEditsAlike) {
    constexpr uint32_t kArabic = 0x0401;
    fDoc.lcid = kArabic;
    fList = MakeList(kArabic);
    ASSERT_TRUE(fList->RightToLeft());
    AddLine(u"l5 l4 l3 l2 l1 time r1 r2 r3 r4 r5", 5);
    AddLine(u"l5 l4 l3 l2 l1 time r1 r2 r3 r4 r5", 5);
    ASSERT_TRUE(Compute());
    ASSERT_EQ(fList->Count(), 1);
    // Column 1 is R5 (code 55), column 11 L5 (code 45), column 6 the node.
    EXPECT_EQ(fList->ColumnCode(0), 55);
    EXPECT_EQ(Word(1, 0), u"R5");
    EXPECT_EQ(Word(11, 0), u"L5");
    EXPECT_EQ(Word(6, 0), u"TIME");
    // The numbers and the status-bar text of a column are those of the word it shows.
    fList->Pattern(0)->data.freqs[PatternIndexOfCode(55)] = 7;
    EXPECT_EQ(Freq(1, 0), 7);
    EXPECT_EQ(Freq(11, 0), 2);
    fList->GetDataForStatusbar = true;
    EXPECT_EQ(Word(1, 0), u"R5 (7)");
    fList->GetDataForStatusbar = false;
    // The cloud of column 1 gives R5 with its frequency.
    fList->cloudDataCol = 1;
    fList->nextWordCloudNum = 0;
    const TWordFreqAndSourceNum datum = fList->GetNextCloudDatum();
    EXPECT_EQ(datum.word, u"R5");
    EXPECT_EQ(datum.freq, 7);
    EXPECT_EQ(datum.source_num, 1);
    // Editing column 1 changes the word shown there.
    fList->Pattern(0)->SetAWordAsString(0, 0, u"edited", false);
    EXPECT_EQ(fList->Pattern(0)->data.ws[PatternIndexOfCode(55)], u"edited");
    EXPECT_EQ(fList->Pattern(0)->data.ws[PatternIndexOfCode(45)], u"L5");
    EXPECT_EQ(Word(1, 0), u"edited");
}

TEST_F(PatternsTest, StatusBarTextGivesTheFrequencyOrSaysTheCellIsBelowTheMinimum) {
    AddLine(u"a time b", 1);
    AddLine(u"c time", 1);
    ASSERT_TRUE(Compute());
    fList->GetDataForStatusbar = true;
    EXPECT_EQ(Word(ColumnOf(50), 0), u"TIME (2)");
    EXPECT_EQ(Word(ColumnOf(51), 1), UnicodeString(_QBBelowCollocMinFreq));
    // The cloud of a left-to-right list takes the column's own code; past the rows an empty item.
    fList->cloudDataCol = ColumnOf(49);
    fList->nextWordCloudNum = 0;
    EXPECT_EQ(fList->GetNextCloudDatum().word, u"A");
    EXPECT_EQ(fList->GetNextCloudDatum().word, u"C");
    EXPECT_EQ(fList->GetNextCloudDatum().freq, 0);
}

TEST_F(PatternsTest, NoLinesEmptiesTheListAndLeavesTheFlag) {
    AddLine(u"a time", 1);
    ASSERT_TRUE(Compute());
    fLines->ClearButNotGridHeadings();
    EXPECT_FALSE(Compute());
    EXPECT_TRUE(fWorkDone);
    EXPECT_EQ(fList->Count(), 0);
}

TEST_F(PatternsTest, StopInTheMiddleRanksWhatWasCounted) {
    AddLine(u"a time", 1);
    AddLine(u"b time", 1);
    AddLine(u"c time", 1);
    int32_t yields = 0;
    SetYieldHook([&] {
        if (++yields == 3)
            SetPanicMode(2);
    });
    EXPECT_FALSE(Compute());
    SetYieldHook({});
    SetPanicMode(0);
    EXPECT_FALSE(fWorkDone);
    // The lines counted before the stop are ranked; the last was not reached.
    ASSERT_GE(fList->Count(), 1);
    EXPECT_LT(fList->Count(), 3);
    EXPECT_EQ(Word(ColumnOf(49), 0), u"A");
    EXPECT_EQ(Freq(ColumnOf(50), 0), fList->Count());
}

// With three run threads or more and many lines the patterns are counted on a thread of their own
// after the first lines: the list saved is byte for byte that of one thread, with lines of every
// length (positions without a word), words of many frequencies and equal ones, case forms, and a
// stop before and after the thread takes over.
TEST_F(PatternsTest, ManyLinesCountedOnTheirOwnThreadGiveTheListOfOneThread) {
    const std::vector<UnicodeString> vocabulary = {u"a",  u"A",  u"the", u"The", u"caf\u00e9", u"CAF\u00c9",
                                                   u"be", u"of", u"it's", u"x",  u"y",          u"zz"};
    std::mt19937 random(7);
    struct TMadeLine {
        UnicodeString text;
        int32_t node;
    };
    std::vector<TMadeLine> made_lines;
    for (int32_t n = 0; n < 9000; ++n) {
        TMadeLine made{};
        const int32_t count = 2 + static_cast<int32_t>(random() % 11);
        made.node = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0)
                made.text += u' ';
            made.text += i == made.node ? UnicodeString(u"time")
                                        : vocabulary[random() % vocabulary.size()] +
                                              (random() % 3 == 0 ? UTF8ToUnicode(std::to_string(random() % 2000))
                                                                 : u"");
        }
        made_lines.push_back(made);
    }
    for (const TMadeLine& made : made_lines)
        AddLine(made.text, made.node);
    const auto saved_with = [&](int32_t threads, int32_t stop_after) {
        return SavedWithRunThreads(*fList, threads, stop_after, [this] { return Compute(); }, fWorkDone);
    };
    for (const int32_t stop_after : {0, 2000, 7000}) {
        SCOPED_TRACE("stop after " + std::to_string(stop_after));
        const auto one = saved_with(1, stop_after);
        EXPECT_GT(fList->Count(), 100);
        for (const int32_t threads : {2, 3, 8})
            EXPECT_TRUE(saved_with(threads, stop_after) == one) << threads << " threads";
    }
}

// Rows enough for their entries to be made in stretches on several threads: the list is that of
// one thread, row for row.
TEST_F(PatternsTest, ManyRowsMadeOnSeveralThreadsGiveTheListOfOneThread) {
    // 20,000 words to the left of the node, each met twice, and a few hundred to the right.
    for (int32_t n = 0; n < 40000; ++n)
        AddLine(u"w" + UTF8ToUnicode(std::to_string((n * 7919) % 20000)) + u" time r" +
                    UTF8ToUnicode(std::to_string(n % 300)),
                1);
    const auto one = SavedWithRunThreads(*fList, 1, 0, [this] { return Compute(); }, fWorkDone);
    EXPECT_EQ(fList->Count(), 20000);
    for (const int32_t threads : {2, 8})
        EXPECT_TRUE(SavedWithRunThreads(*fList, threads, 0, [this] { return Compute(); }, fWorkDone) == one)
            << threads << " threads";
}

// ---- Stream ---------------------------------------------------------------------------------------

TPatternEntryRec SampleRecord() {
    TPatternEntryRec r;
    for (int32_t k = 0; k < kPatternPositions; ++k)
        r.freqs[static_cast<size_t>(k)] = 10 * k + 1;
    r.ws[0] = u"caf\u00e9";
    r.ws[5] = u"time";
    r.ws[10] = u"end";
    r.sw_number = 3;
    return r;
}

TEST_F(PatternsTest, ListRoundTripsThroughItsStream) {
    fList->Add(TQBEntryRef(std::make_unique<TPatternEntry>(fList.get(), SampleRecord(), false)));
    fList->Add(TQBEntryRef(std::make_unique<TPatternEntry>(fList.get(), TPatternEntryRec{}, false)));
    TQBMemoryStream stream;
    ASSERT_TRUE(fList->SaveToStream(stream));
    EXPECT_GE(fList->VersionNumber(), kPatternsListVersion);

    auto read = MakeList(fDoc.lcid);
    stream.Seek(0);
    ASSERT_TRUE(read->ReadFromStream(stream));
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->PatternData(0), SampleRecord());
    EXPECT_EQ(read->PatternData(1), TPatternEntryRec{});
    EXPECT_EQ(read->highest_frequency, 101);

    // A stream cut anywhere gives a clean failure and leaves the list as it was.
    const std::string whole = stream.Bytes();
    for (size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        TQBMemoryStream shorter(whole.substr(0, cut));
        EXPECT_FALSE(read->ReadFromStream(shorter)) << "cut at " << cut;
        EXPECT_EQ(read->Count(), 2);
    }
}

TEST_F(PatternsTest, EntriesOfVersionTenHaveNoSearchWordNumber) {
    TQBMemoryStream s;
    const TPatternEntryRec r = SampleRecord();
    for (int32_t f : r.freqs)
        s.WriteInt32(f);
    for (const UnicodeString& w : r.ws)
        WriteEntryText(s, w, true, 1252);
    for (const int32_t V : {10, 11}) {
        SCOPED_TRACE(V);
        std::string bytes = s.Bytes();
        if (V > 10) {
            TQBMemoryStream tail;
            tail.WriteInt32(r.sw_number);
            bytes += tail.Bytes();
        }
        fList->SetVersionNumber(V);
        TPatternEntry entry(fList.get(), true);
        TQBMemoryStream stream(bytes);
        ASSERT_TRUE(entry.ReadFromStream(stream, true));
        EXPECT_EQ(stream.Position(), stream.Size());
        EXPECT_EQ(entry.data.ws, r.ws);
        EXPECT_EQ(entry.data.freqs, r.freqs);
        EXPECT_EQ(entry.data.sw_number, V > 10 ? 3 : 0);
    }
    // Version 11 without its search-word number is short: the entry keeps what it held.
    fList->SetVersionNumber(11);
    TPatternEntry entry(fList.get(), true);
    entry.data.ws.Set(0, u"kept");
    TQBMemoryStream stream(s.Bytes());
    EXPECT_FALSE(entry.ReadFromStream(stream, true));
    EXPECT_EQ(entry.data.ws[0], u"kept");
}

// ---- The document -----------------------------------------------------------------------------------

TEST_F(PatternsTest, DocumentRunComputesThePatterns) {
    Choose("one.txt", "A long time ago. Time flies.\n");
    Choose("two.txt", "In no time at all.\n");
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"time"}));
    ASSERT_TRUE(doc->PatternsComputed());
    TPatternsList& list = *doc->PatternsList();
    ASSERT_GE(list.Count(), 1);
    EXPECT_EQ(list.PatternData(0).ws[PatternIndexOfCode(50)], u"TIME");
    EXPECT_EQ(list.PatternData(0).freqs[PatternIndexOfCode(50)], 3);
    EXPECT_EQ(list.PatternData(0).ws[PatternIndexOfCode(51)].empty(), false);
    EXPECT_TRUE(list.OperatingInUnicode() == doc->ConcordanceList().OperatingInUnicode());
    // Asked again without lines: False and the list empty.
    auto empty = NewDocument();
    EXPECT_FALSE(empty->ComputePatterns());
    EXPECT_FALSE(empty->PatternsComputed());
}

} // namespace
} // namespace phrasel::testing
