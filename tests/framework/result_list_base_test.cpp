#include "framework/result_list_base.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "tests/framework/test_lists.h"

namespace phrasel {
namespace {

using testing::TTestWordEntry;
using testing::TTestWordList;
using testing::WordEntry;

class EntryBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        TTestWordEntry::Live = 0;
    }
    void TearDown() override { EXPECT_EQ(TTestWordEntry::Live, 0) << "entries outlived their lists"; }
};

std::vector<UnicodeString> JoinedWords(TQBBaseListObject* e) {
    std::vector<UnicodeString> words;
    if (e->privateobj)
        for (const TQBEntryRef& joined : e->privateobj->joinlist)
            words.push_back(WordEntry(joined.get())->w);
    return words;
}

// ---- Entry references ------------------------------------------------------------------------

TEST_F(EntryBaseTest, ReferencesShareAnEntryAndTheLastOneFreesIt) {
    TQBEntryRef first = std::make_unique<TTestWordEntry>(nullptr, true);
    EXPECT_EQ(TTestWordEntry::Live, 1);
    TQBEntryRef second = first;
    TQBEntryRef third(first.get());
    first.reset();
    second = nullptr;
    EXPECT_EQ(TTestWordEntry::Live, 1);
    third = TQBEntryRef();
    EXPECT_EQ(TTestWordEntry::Live, 0);
    // A reference can only be taken to an entry something already holds.
    TTestWordEntry loose(nullptr, true);
    EXPECT_THROW(TQBEntryRef{&loose}, std::logic_error);
}

// ---- Private details and categories ----------------------------------------------------------

TEST_F(EntryBaseTest, AFreshEntryReadsEmptyCategoriesWithoutMakingDetails) {
    TTestWordEntry e(nullptr, true);
    EXPECT_FALSE(e.PrivateObjExists());
    EXPECT_EQ(e.GetCategory(3), TStringColumnAndColourRec{});
    EXPECT_FALSE(e.PrivateObjExists());
    e.SetCategoryString(u"", 3);
    EXPECT_FALSE(e.PrivateObjExists());
}

TEST_F(EntryBaseTest, CategoryWritersFollowTheirRulesOnRecordsAlreadyThere) {
    TTestWordEntry e(nullptr, true);
    e.SetCategoryString(u"noun", 2);
    ASSERT_TRUE(e.PrivateObjExists());
    EXPECT_EQ(e.GetCategory(2), (TStringColumnAndColourRec{2, 0, u"noun"}));
    // A colour for a column that has a record replaces its colour, keeping the text; for a new
    // column it appends.
    e.SetCategoryColour(0xFF, 2);
    EXPECT_EQ(e.GetCategory(2), (TStringColumnAndColourRec{2, 0xFF, u"noun"}));
    e.SetCategoryColour(0xAA, 5);
    e.SetCategoryColour(0xFF00, 5);
    EXPECT_EQ(e.GetCategory(5), (TStringColumnAndColourRec{5, 0xFF00, u""}));
    // Setting the text keeps the colour; SetCategory replaces the whole record.
    e.SetCategoryString(u"verb", 5);
    EXPECT_EQ(e.GetCategory(5), (TStringColumnAndColourRec{5, 0xFF00, u"verb"}));
    e.SetCategory({2, 0x12, u"adj"});
    EXPECT_EQ(e.GetCategory(2), (TStringColumnAndColourRec{2, 0x12, u"adj"}));
    EXPECT_EQ(e.privateobj->annotations.Count(), 2);
    EXPECT_EQ(e.privateobj->FindAnnotationNumOfColumnN(5), 1);
    EXPECT_EQ(e.privateobj->FindAnnotationNumOfColumnN(4), -1);
    // Clearing a column without a record changes nothing; clearing one keeps its text.
    e.ClearCategoryColour(0);
    EXPECT_EQ(e.GetCategory(5).colour, 0xFF00);
    e.ClearCategoryColour(5);
    EXPECT_EQ(e.GetCategory(5), (TStringColumnAndColourRec{5, 0, u"verb"}));
}

TEST_F(EntryBaseTest, PrivateDetailsRecordLayout) {
    TPrivateDetailsRec3 d;
    d.Setversion(4);
    d.Setjoined_elsewhere(true);
    d.Setdeleted(true);
    d.Setmarcacao(2);
    d.Setto_v3_category_colour(0x11223344);
    const uint8_t* b = d.Bytes();
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b[6], 1);
    EXPECT_EQ(b[7], 2);
    EXPECT_EQ(b[8], 0x44);
    EXPECT_EQ(b[11], 0x11);
    TPrivateObj p;
    p.SetMatched(true);
    EXPECT_TRUE(p.Details().matched());
    EXPECT_FALSE(p.Deleted());
}

// ---- Joining ---------------------------------------------------------------------------------

TEST_F(EntryBaseTest, JoinFromTakesTheEntriesAlreadyJoinedIntoTheSource) {
    TTestWordList list;
    list.AddWords({u"A", u"B", u"C", u"D"});
    TQBBaseListObject* A = list.GetEntry(0);
    TQBBaseListObject* B = list.GetEntry(1);
    B->JoinFrom(list.GetEntry(2));
    B->JoinFrom(list.GetEntry(3));
    EXPECT_EQ(JoinedWords(B), (std::vector<UnicodeString>{u"C", u"D"}));
    A->JoinFrom(B);
    EXPECT_EQ(JoinedWords(A), (std::vector<UnicodeString>{u"B", u"C", u"D"}));
    EXPECT_TRUE(JoinedWords(B).empty());
    EXPECT_TRUE(B->privateobj->JoinedElsewhere());
    EXPECT_TRUE(list.GetEntry(2)->privateobj->JoinedElsewhere());
    EXPECT_FALSE(A->privateobj->JoinedElsewhere());
    A->JoinFrom(A);
    A->JoinFrom(nullptr);
    EXPECT_EQ(JoinedWords(A), (std::vector<UnicodeString>{u"B", u"C", u"D"}));
}

TEST_F(EntryBaseTest, AJoinInstanceGivenOverBelongsToTheJoinList) {
    TTestWordList list;
    list.AddWords({u"head"});
    TQBBaseListObject* head = list.GetEntry(0);
    auto form = std::make_unique<TTestWordEntry>(&list, true);
    form->w = u"form";
    EXPECT_THROW(head->AddPrivateJoinInstance(std::move(form)), std::logic_error);
    EXPECT_EQ(TTestWordEntry::Live, 1) << "a refused join instance is freed";
    head->EnsurePrivateObjExists();
    head->AddPrivateJoinInstance(std::make_unique<TTestWordEntry>(&list, true));
    EXPECT_EQ(TTestWordEntry::Live, 2);
    EXPECT_THROW(head->AddPrivateJoinInstance(TQBEntryRef(head)), std::logic_error);
    EXPECT_EQ(head->privateobj->joinlist.size(), 1u);
}

// ---- Conversions and display chunks ----------------------------------------------------------

TEST_F(EntryBaseTest, BaseConvertedToUnicodeDecodesTheGivenCodePage) {
    EXPECT_EQ(TQBBaseListObject::BaseConvertedToUnicode(1251, "\xEC\xE8\xF0"), u"мир");
    EXPECT_EQ(TQBBaseListObject::BaseConvertedToUnicode(1252, "caf\xE9"), u"café");
    EXPECT_EQ(TQBBaseListObject::BaseConvertedToUnicode(1251, ""), u"");
}

TEST_F(EntryBaseTest, WordsAndTagsDisplayerKeepsAFormatPerChunk) {
    TWordsAndTagsDisplayer d;
    d.AddAChunk(u"the ", false);
    d.AddAChunk(u"<b>", true);
    ASSERT_EQ(d.data.wordchunks.Count(), 2);
    ASSERT_EQ(d.data.extras.size(), 2u);
    EXPECT_EQ(d.data.wordchunks[1], u"<b>");
    EXPECT_TRUE(d.data.extras[1].data.IsATag);
    EXPECT_FALSE(d.data.extras[0].data.IsATag);
    EXPECT_EQ(d.data.extras[1].data.ExtraFont, 0);
    d.Clear();
    EXPECT_EQ(d.data.wordchunks.Count(), 0);
    EXPECT_TRUE(d.data.extras.empty());
}

// ---- Formula cells and running sums ----------------------------------------------------------

// A list of n rows whose column c, row r holds c * 1000 + r + 1 (whole numbers, so sums are exact).
class TNumberList : public TTestWordList {
public:
    explicit TNumberList(int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            AddWordEntry(u"w");
        OnNumericalData = [this](int32_t col, int32_t row) {
            ++reads;
            return static_cast<float>(col * 1000 + row + 1);
        };
    }
    int32_t Cumulative_distinguisher() override { return distinguisher; }
    int32_t distinguisher = 1;
    int64_t reads = 0;
};

long double CumulativeOf(TQBBaseDataClass& list, int32_t col, int32_t row) {
    TGeneralValue node(col, row);
    return node.GetValueElsewhere(&list, true);
}

long double ExpectedSum(int32_t col, int32_t row) {
    long double sum = 0;
    for (int32_t j = 0; j <= row; ++j)
        sum += col * 1000 + j + 1;
    return sum;
}

TEST_F(EntryBaseTest, CumulativeValuesAreRightForEveryRowOfA250RowList) {
    TNumberList list(250);
    for (int32_t row = 0; row < 250; ++row)
        ASSERT_EQ(CumulativeOf(list, 3, row), ExpectedSum(3, row)) << "row " << row;
    EXPECT_EQ(CumulativeOf(list, 3, 0), 3001);
    EXPECT_EQ(CumulativeOf(list, 3, 5), ExpectedSum(3, 5));
    // The block is 2, so the sums are cached: reading every row again reads few cells.
    list.reads = 0;
    for (int32_t row = 0; row < 250; ++row)
        CumulativeOf(list, 3, row);
    EXPECT_LE(list.reads, 250);
    // Another column rebuilds the cache, and then the first column again.
    EXPECT_EQ(CumulativeOf(list, 4, 249), ExpectedSum(4, 249));
    EXPECT_EQ(CumulativeOf(list, 3, 249), ExpectedSum(3, 249));
    TGeneralValue plain(2, 7);
    EXPECT_EQ(plain.GetValueElsewhere(&list, false), 2008);
}

TEST_F(EntryBaseTest, CumulativeValuesAreRightForEveryListSize) {
    // Sizes around each change of block size, and the sizes whose blocks outnumbered a fixed cache.
    for (int32_t n : {1,   2,   3,   99,  100, 101, 199, 200, 222,  223, 224,
                      250, 299, 300, 301, 450, 898, 899, 900, 1001, 2500}) {
        TNumberList list(n);
        for (int32_t row = 0; row < n; ++row)
            ASSERT_EQ(CumulativeOf(list, 1, row), ExpectedSum(1, row)) << n << " rows, row " << row;
    }
}

TEST_F(EntryBaseTest, CumulativeValuesFollowChangesOfTheList) {
    TNumberList list(150);
    EXPECT_EQ(CumulativeOf(list, 1, 149), ExpectedSum(1, 149));
    // More rows change the blocks: the sums are laid out again.
    for (int32_t i = 0; i < 350; ++i)
        list.AddWordEntry(u"w");
    for (int32_t row : {0, 149, 150, 333, 499})
        EXPECT_EQ(CumulativeOf(list, 1, row), ExpectedSum(1, row)) << row;
    // A list type whose values change tells the cache so through its distinguisher.
    list.OnNumericalData = [](int32_t, int32_t) { return 1.0f; };
    list.distinguisher = 2;
    EXPECT_EQ(CumulativeOf(list, 1, 499), 500);
    // Rows outside the list: before the first none, past the last all of them.
    EXPECT_EQ(CumulativeOf(list, 1, -1), 0);
    EXPECT_EQ(CumulativeOf(list, 1, 600), 500);
    TTestWordList empty;
    EXPECT_EQ(CumulativeOf(empty, 1, 0), 0);
    empty.OnNumericalData = nullptr;
    EXPECT_EQ(TGeneralValue(1, 0).GetValueElsewhere(&empty, false), 0);
}

} // namespace
} // namespace phrasel
