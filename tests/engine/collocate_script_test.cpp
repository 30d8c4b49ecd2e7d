// Tests of the collocates of a whole word list (engine/collocate_script.h): the inclusive limits of
// the collocate-script record, the lines of a word's file, and unique file names.

#include "engine/collocate_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/collocates.h"
#include "framework/headings.h"
#include "platform/settings_library.h"
#include "platform/runtime.h"
#include "platform/settings_records.h"
#include "tests/engine/colloc_test_document.h"
#include "tests/engine/conc_test_lines.h"
#include "tests/engine/conc_document_test_support.h"

namespace phrasel::testing {
namespace {

// Tests three steps of writing a collocates file for each word of a list: choosing the words by
// length, frequency and number of texts, naming each word's file, and building the lines that go
// into it. Limits fills the record for the first step alone. For the last step a fixture holds a
// list over a fake document; a test adds rows and sets thresholds, and Lines hands list, limits
// and thresholds to CollocateScriptLines, which returns the lines and reports through a flag
// whether they are worth saving.
TCollocateScriptRec Limits(int32_t len_lo, int32_t len_hi, int32_t f_lo, int32_t f_hi, int32_t t_lo, int32_t t_hi) {
    TCollocateScriptRec r;
    r.SetSmallest(TCollocateScriptRec::WordLength, len_lo);
    r.SetLargest(TCollocateScriptRec::WordLength, len_hi);
    r.SetSmallest(TCollocateScriptRec::Frequency, f_lo);
    r.SetLargest(TCollocateScriptRec::Frequency, f_hi);
    r.SetSmallest(TCollocateScriptRec::Texts, t_lo);
    r.SetLargest(TCollocateScriptRec::Texts, t_hi);
    return r;
}

TEST(CollocateScriptFilterTest, EveryLimitIsInclusive) {
    // "cat" 10, 2 sits on all three lower limits and "horse" 20, 4 on all three upper ones. Each
    // failing case breaks a single limit, so a failure points to that limit.
    const TCollocateScriptRec r = Limits(3, 5, 10, 20, 2, 4);
    struct TCase {
        const char16_t* word;
        int32_t freq, texts;
        bool passes;
    } cases[] = {
        {u"cat", 10, 2, true},    {u"horse", 20, 4, true},  {u"ox", 15, 3, false},
        {u"horses", 15, 3, false}, {u"cat", 9, 3, false},    {u"cat", 21, 3, false},
        {u"cat", 15, 1, false},    {u"cat", 15, 5, false},
        // A surrogate pair is one character: three characters.
        {u"a\U0001F600b", 15, 3, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PassesCollocateScriptFilter(r, c.word, c.freq, c.texts), c.passes)
            << UnicodeToUTF8(c.word) << " " << c.freq << " " << c.texts;
    SetPanicMode(1);
    // The same values pass in the table above, so only the stop can make them fail. The mode
    // outlives the test unless it is set back to 0.
    EXPECT_FALSE(PassesCollocateScriptFilter(r, u"cat", 10, 2)) << "a stop fails every word";
    SetPanicMode(0);
}

TEST(WordFilenamesTest, WordsThatCleanToOneNameGetDistinctFiles) {
    TWordFilenames names(u"/out");
    EXPECT_EQ(names.Next(u"cat"), u"/out/cat.txt");
    EXPECT_EQ(names.Next(u"a/b"), u"/out/a_b.txt");
    // The name maker remembers what it has given out: three different words clean to a_b, and the
    // second and third get _2 and _3 in order of asking.
    EXPECT_EQ(names.Next(u"a\\b"), u"/out/a_b_2.txt");
    EXPECT_EQ(names.Next(u"a_b"), u"/out/a_b_3.txt");
    EXPECT_EQ(names.Next(u".."), u"/out/_.txt");
}

class CollocateScriptLinesTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        fDoc.search_words.AddASearchWord(u"time");
        fList = std::make_unique<TCollocateList>(EntriesClassOf<TCollocateEntry>(), &fDoc, 1);
        // The headings of a list counted with horizons 0 and 0: one position column, the node's.
        fDoc.settings.SetCollocateHorizons(kHorizonLeft, 0);
        fDoc.settings.SetCollocateHorizons(kHorizonRight, 0);
        fList->ComputeLeftAndRightSpan();
        fList->SetGridHeadings(
            MakeGridHeaderList(kCollocateListType, GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding()));
        // Rows with totals 2 to 5 are kept; the tests choose totals on and just outside these
        // ends.
        fScript.SetSmallest(TCollocateScriptRec::CollocateTotal, 2);
        fScript.SetLargest(TCollocateScriptRec::CollocateTotal, 5);
    }
    void AddRow(UnicodeStringView w, int32_t total, float mi, bool with_values = true) {
        TCollocateEntryRec32 r;
        r.w = UnicodeString(w);
        r.total = total;
        // One frequency, because horizons of 0 leave only the node's column.
        r.freqs = {total};
        r.search_word = u"time";
        if (with_values) {
            // The other measures stay zero, which is why a kept row ends in five cells of 0.000.
            TRelationshipArray v{};
            v[MeasureIndex(TMutualInfoProc::MI)] = mi;
            r.relationship_values = v;
            r.association = mi;
        }
        fList->Add(TQBEntryRef(std::make_unique<TCollocateEntry>(fList.get(), r, false)));
    }
    // Tests preset worth to the opposite of the result they expect, so a call that left it
    // untouched would fail.
    std::vector<UnicodeString> Lines(bool& worth) {
        return CollocateScriptLines(*fList, u"time", TMutualInfoProc::MI, fScript, fChecks, worth);
    }
    static bool Starts(const UnicodeString& line, UnicodeStringView start) { return line.starts_with(start); }

    // Declared before fList, which is given its address, so the list is destroyed first.
    TFakeCollocDocument fDoc;
    std::unique_ptr<TCollocateList> fList;
    TCollocateScriptRec fScript;
    TConcgramMutualChecks fChecks;
};

TEST_F(CollocateScriptLinesTest, KeepsCollocatesWithinTheLimitsAndThresholds) {
    AddRow(u"TIME", 6, 9.0f);  // above the largest total
    AddRow(u"AGO", 5, 3.0f);   // at the largest
    AddRow(u"LONG", 2, 1.0f);  // at the smallest, but below the MI threshold
    // Its MI of 4.0 beats the threshold, so only the total can exclude it.
    AddRow(u"NO", 1, 4.0f);    // below the smallest
    AddRow(u"AT", 3, 0.0f, false); // no values
    fChecks.Settested(1, true); // MI
    fChecks.Setthreshold(1, 2.0f);
    bool worth = false;
    std::vector<UnicodeString> lines = Lines(worth);
    // The measure's name, the headings and AGO.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], u"MI");
    // The heading line: the captions without the search-word and association columns, then the
    // six measure names.
    EXPECT_TRUE(lines[1].ends_with(u"\tMI\tMI3\tZ score\tT score\tlog likelihood\tDice coefficient"))
        << UnicodeToUTF8(lines[1]);
    EXPECT_EQ(lines[1].find(fList->OneGridHeading(2).caption + u"\t"), UnicodeString::npos);
    EXPECT_TRUE(Starts(lines[2], u"AGO\t")) << UnicodeToUTF8(lines[2]);
    EXPECT_TRUE(lines[2].ends_with(u"\t3.000\t0.000\t0.000\t0.000\t0.000\t0.000")) << UnicodeToUTF8(lines[2]);
    EXPECT_TRUE(worth);

    // LONG's 1.0 now passes; AT, having no values, still stays out.
    fChecks.Setthreshold(1, 0.5f);
    lines = Lines(worth);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(Starts(lines[3], u"LONG\t"));
}

TEST_F(CollocateScriptLinesTest, AWordWhoseOnlyKeptCollocateIsItselfIsNotWorthSaving) {
    AddRow(u"TIME", 4, 9.0f);
    AddRow(u"AGO", 9, 3.0f); // above the largest total
    bool worth = true;
    const std::vector<UnicodeString> lines = Lines(worth);
    // TIME's total of 4 is within the limits, so its line is still returned; only the flag tells
    // the caller not to save.
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_FALSE(worth);
}

} // namespace
} // namespace phrasel::testing
