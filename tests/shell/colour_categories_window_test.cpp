// The colour categories window's model: the value preparation, the condition lists' texts, the
// descriptions, building searches (refusals, a second condition ignored, duplicates), each link
// over a small list with its counts and percentages, Clear colours, Delete, and the item height.

#include "shell/colour_categories_window.h"

#include <memory>

#include <gtest/gtest.h>

#include "framework/headings.h"
#include "framework/result_list_base.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/runtime.h"

namespace phrasel {
namespace {

// Turns typed conditions into colour searches, runs them over a four-row list held in memory, and
// checks the colours, counts, texts and questions that come out. The fixture hands its list to the
// model through SetTheColumns; AddASearch then records searches in items, and ProcessTheConditions
// applies the checked ones to the list and writes the counts back into them. Colours are read from
// the list itself, not from the model. A scripted dialog service supplies the answers and keeps
// the questions asked. The plain TEST cases need no list or dialogs.
class TWordEntry : public TQBBaseListObject {
public:
    using TQBBaseListObject::TQBBaseListObject;
    UnicodeString GetAWordAsString(int32_t, int32_t ColNum, bool) override { return ColNum == 1 ? w : UnicodeString(); }
    float GetAValueAsSingle(int32_t, int32_t ColNum) override { return ColNum == 2 ? n : 0; }
    UnicodeString w;
    float n = 0;
};

// Column 1 a word, column 2 a number; list type 0 colours its set column 7.
class TWordList : public TQBBaseDataClass {
public:
    TWordList() : TQBBaseDataClass(EntriesClassOf<TWordEntry>(), 0, 0, true, 1252, 0x0409, 1) {
        AfterConstruction();
    }
    void AddRow(UnicodeStringView w, float n) {
        auto e = std::make_unique<TWordEntry>(this, true);
        e->w = UnicodeString(w);
        e->n = n;
        // Ownership passes to the list here, so the entry has to be filled in first; e is null
        // afterwards.
        Add(std::move(e));
    }
};

constexpr int32_t kSetColumn = 7;
constexpr int32_t kGreen = 0x00FF00;

// Fills only the three inputs that every condition needs. The span, second word and upper value
// keep their defaults, and a test that uses them sets them on the result.
TConditionInputs Condition(int32_t column, uint8_t kind, UnicodeStringView value) {
    TConditionInputs c;
    c.column = column;
    c.kind = kind;
    c.value = UnicodeString(value);
    return c;
}

class ColourCategoriesModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        auto service = std::make_unique<TScriptedDialogService>();
        // The raw pointer is taken before the service is moved away, because the tests still need
        // it to queue answers and read the questions. It must not be used once another service
        // takes over.
        fDialogs = service.get();
        SetDialogService(std::move(service));
        fList.AddRow(u"walking", 1);
        fList.AddRow(u"talked", 5);
        fList.AddRow(u"sing", 9);
        fList.AddRow(u"Ring", 3);
        // Conditions name a column by its position here, while searches store the list's own
        // column number: position 0 is Word, text in list column 1, and position 1 is Value, a
        // number in list column 2.
        fModel.SetTheColumns(&fList, {{u"Word", {false, 1}}, {u"Value", {true, 2}}}, 0);
    }
    void TearDown() override {
        ResetDialogsForTests();
        ResetRuntimeForTests();
    }
    // Gives the colours in row order, with 0 for a row that has none, so that one comparison
    // covers the whole list.
    std::vector<int32_t> Colours() {
        std::vector<int32_t> c;
        for (int32_t i = 0; i < fList.Count(); ++i)
            c.push_back(fList.GetACategoryColour(i, kSetColumn));
        return c;
    }

    // Declared before the model, and so destroyed after it, because the model is given this list's
    // address.
    TWordList fList;
    TColourCategoriesModel fModel;
    TScriptedDialogService* fDialogs = nullptr;
};

TEST(ColourCategoryValueTest, ValuesArePreparedAsSearchWords) {
    struct TCase {
        const char16_t* typed;
        const char16_t* text;
        TSearchFlags flags;
        float number;
    };
    // Without a "*" at an end the value must meet a word boundary there ($10 at the start, $20 at
    // the end); "==" at either end makes it case-sensitive (4).
    const TCase cases[] = {
        {u"ing", u"ING", 0x30, 0},
        {u"==Ing==", u"Ing", 0x34, 0},
        {u"==Ing", u"Ing", 0x34, 0},
        {u"Ing==", u"Ing", 0x34, 0},
        {u"*ing", u"ING", 0x20, 0},
        {u"ing*", u"ING", 0x10, 0},
        {u"*ing*", u"ING", 0x00, 0},
        {u"==*Walk*==", u"Walk", 0x04, 0},
        {u"12", u"12", 0x30, 12},
        {u"2.5", u"2.5", 0x30, 2.5f},
        {u"-3", u"-3", 0x30, -3},
        {u"*7", u"7", 0x20, 7},
        {u"abc", u"ABC", 0x30, 0},
        {u"été", u"ÉTÉ", 0x30, 0},
    };
    // Take "==*Walk*==": the outer marks go first and set 4, which keeps the case as typed; then
    // both asterisks go and neither boundary flag is set, which leaves "Walk" with 0x04. "ing*" is
    // open only at its end, so it keeps 0x10. The number is read from the stripped text, as "*7"
    // giving 7 shows, and is 0 when the text is not a number.
    for (const TCase& c : cases) {
        const TPreparedValue v = PrepareConditionValue(c.typed);
        EXPECT_EQ(v.text, c.text) << UnicodeToUTF8(c.typed);
        EXPECT_EQ(v.flags, c.flags) << UnicodeToUTF8(c.typed);
        EXPECT_FLOAT_EQ(v.number, c.number) << UnicodeToUTF8(c.typed);
    }
}

// The %s marks become X, Y and Z in turn and %D becomes N. The third case gets a leading space
// that its format lacks, and a text with no marks, such as Ignore, comes back unchanged.
TEST(ColourCategoryTextsTest, ConditionListsNameTheirPlaceholders) {
    EXPECT_EQ(ConditionListText(_QBFoundIn), u" X found in Y ");
    EXPECT_EQ(ConditionListText(_QBFoundWithinNWordsOf), u" X found in Y within N words of Z ");
    EXPECT_EQ(ConditionListText(u"%s found in %s within %D words"), u" X found in Y within N words");
    EXPECT_EQ(ConditionListText(_QBAIsBetweenXandY), u" X is between Y and Z ");
    EXPECT_EQ(ConditionListText(_QBEquals), u" X = Y ");
    EXPECT_EQ(ConditionListText(_QBIgnore), u"Ignore");
    // The first list's texts are trimmed, the second's are not.
    TColourCategoriesModel model;
    // No list and no columns are needed here, since the condition texts do not depend on the data.
    model.SetTheColumns(nullptr, {}, 0);
    ASSERT_EQ(model.ConditionTexts(1).size(), kConditionKindCount);
    ASSERT_EQ(model.ConditionTexts(2).size(), kConditionKindCount);
    EXPECT_EQ(model.ConditionTexts(1)[1], u"X found in Y");
    EXPECT_EQ(model.ConditionTexts(2)[1], u" X found in Y ");
    EXPECT_EQ(model.ConditionTexts(1)[13], u"length of X = Y");
    EXPECT_EQ(model.ConditionTexts(1)[12], u"X is between Y and Z");
}

TEST(ColourCategoryTextsTest, DescriptionsQuoteValuesAndTellNumbersFromWords) {
    struct TCase {
        uint8_t kind;
        const char16_t* value;
        const char16_t* expected;
    };
    const TCase cases[] = {
        {cct_contains, u"ing", u"'ing' found in Word"},
        {cct_around_neighbour, u"ing", u"'ing' found in Word within 3 words of 'the'"},
        {cct_ends_with, u"it's", u"Word ends with 'it''s'"},
        {cct_begins_with, u"un", u"Word starts with 'un'"},
        {cct_greater, u"5", u"Word > '5'"},
        {cct_greater, u"m", u"Word comes after 'm'"},
        {cct_less, u"m", u"Word comes before 'm'"},
        {cct_at_least, u"2.5", u"Word >= '2.5'"},
        {cct_at_most, u"k", u"Word comes with or before 'k'"},
        {cct_equals, u"go", u"Word = 'go'"},
        {cct_between, u"1", u"Word is between '1' and '9'"},
        {cct_length_equals, u"4", u"length of Word = 4"},
        {cct_length_equals, u"abc", u"length of Word = ??"},
        {cct_length_greater, u"abc", u"length of Word > ??"},
        {cct_length_less, u"3", u"length of Word < 3"},
    };
    // The span 3, the neighbour "the" and the upper value "9" are passed for every kind, but only
    // the neighbour and between descriptions may show them.
    for (const TCase& c : cases)
        EXPECT_EQ(DescribeCondition(c.kind, u"Word", c.value, 3, u"the", u"9"), c.expected) << int(c.kind);
}

// Without a first condition the goal is empty, even when the second is complete. "If" appears here
// only when two conditions are joined, whereas the text stored with a search starts with it for a
// single condition too.
TEST_F(ColourCategoriesModelTest, TheGoalJoinsTheConditionsAsTheLinkSays) {
    const TConditionInputs ing = Condition(0, cct_ends_with, u"ing");
    const TConditionInputs big = Condition(1, cct_greater, u"4");
    EXPECT_EQ(fModel.Goal({}, big, TColourCatLinkType::ccl_and), u"");
    EXPECT_EQ(fModel.Goal(ing, {}, TColourCatLinkType::ccl_and), u"Word ends with 'ing'");
    EXPECT_EQ(fModel.Goal(ing, big, TColourCatLinkType::ccl_or), u"If Word ends with 'ing' or Value > '4'");
    EXPECT_EQ(fModel.Goal(ing, big, TColourCatLinkType::ccl_but_not),
              u"If Word ends with 'ing' but not Value > '4'");
}

TEST_F(ColourCategoriesModelTest, ASearchIsRecordedFieldByField) {
    TConditionInputs near = Condition(0, cct_around_neighbour, u"==Walk==");
    near.span = 4;
    near.second_word = u"*the";
    TConditionInputs between = Condition(1, cct_between, u"2");
    between.upper_value = u"7.5";
    ASSERT_TRUE(fModel.AddASearch(near, between, TColourCatLinkType::ccl_but_not, kGreen));
    ASSERT_EQ(fModel.items.size(), 1u);
    const TColourCategoryItem& item = fModel.items[0];
    EXPECT_TRUE(item.checked);
    EXPECT_EQ(item.search.text_version, u"If '==Walk==' found in Word within 4 words of '*the' but not Value is between "
                                        u"'2' and '7.5'");
    const TColourCategoryRec& a = item.search.recs[0];
    // A new search holds -1 until ProcessTheConditions has counted for it.
    EXPECT_EQ(a.found(), -1);
    EXPECT_EQ(a.colour(), kGreen);
    EXPECT_EQ(a.data_column(), 1);
    EXPECT_FALSE(a.data_numerical());
    EXPECT_EQ(a.how(), cct_around_neighbour);
    // The marks are gone from the stored words and live on as flags: "==Walk==" keeps its case and
    // gets 0x10 + 0x20 + 4 = 0x34, while "*the" is upper-cased and left with 0x20. The description
    // above still quotes both as typed.
    EXPECT_EQ(a.s_seek_low, u"Walk");
    EXPECT_EQ(a.seek_low_flags(), 0x34);
    EXPECT_EQ(a.word_span(), 4);
    EXPECT_EQ(a.neighbour_word, u"THE");
    EXPECT_EQ(a.neighbour_flags(), 0x20);
    // The link is written to both records of the pair, so each must agree with the other.
    EXPECT_EQ(a.link_type(), TColourCatLinkType::ccl_but_not);
    const TColourCategoryRec& b = item.search.recs[1];
    EXPECT_EQ(b.data_column(), 2);
    EXPECT_TRUE(b.data_numerical());
    EXPECT_EQ(b.how(), cct_between);
    // The bounds of a numerical column are kept as numbers, and the upper one as text too.
    EXPECT_FLOAT_EQ(b.n_seek_low(), 2);
    EXPECT_FLOAT_EQ(b.n_seek_high(), 7.5f);
    EXPECT_EQ(b.s_seek_high, u"7.5");
    EXPECT_EQ(b.link_type(), TColourCatLinkType::ccl_but_not);
    EXPECT_EQ(b.word_span(), 0);
    EXPECT_TRUE(fModel.FindEnabled());
}

TEST_F(ColourCategoriesModelTest, AnIncompleteFirstConditionIsRefusedNamingWhatIsMissing) {
    struct TCase {
        TConditionInputs first;
        const char16_t* message;
    };
    // Each case lacks one thing: the column, the kind or the value. A missing value gets the same
    // message as a missing kind, so the message alone does not tell those two apart.
    const TCase cases[] = {
        {Condition(-1, cct_contains, u"a"), u"Please make a choice for data column 1."},
        {Condition(0, cct_none, u"a"), u"Please make a choice for condition 1."},
        {Condition(0, cct_contains, u""), u"Please make a choice for condition 1."},
    };
    for (const TCase& c : cases) {
        // The service goes on collecting questions, so without this the size check and index 0
        // would refer to earlier cases.
        fDialogs->Asked.clear();
        EXPECT_FALSE(fModel.AddASearch(c.first, {}, TColourCatLinkType::ccl_and, kGreen));
        ASSERT_EQ(fDialogs->Asked.size(), 1u);
        EXPECT_EQ(fDialogs->Asked[0].Request.Text, c.message);
    }
    EXPECT_TRUE(fModel.items.empty());
    EXPECT_FALSE(fModel.FindEnabled());
}

TEST_F(ColourCategoriesModelTest, ASecondConditionWithoutValueOrColumnIsIgnored) {
    // An incomplete second condition neither stops the search nor brings up a refusal. This one
    // lacks the value and the next lacks the column; both are stored with the first condition
    // alone.
    EXPECT_TRUE(fModel.AddASearch(Condition(0, cct_contains, u"a"), Condition(1, cct_greater, u""),
                                  TColourCatLinkType::ccl_and, kGreen));
    EXPECT_TRUE(fModel.AddASearch(Condition(0, cct_contains, u"b"), Condition(-1, cct_greater, u"4"),
                                  TColourCatLinkType::ccl_and, kGreen));
    ASSERT_EQ(fModel.items.size(), 2u);
    for (const TColourCategoryItem& item : fModel.items) {
        EXPECT_EQ(item.search.text_version.substr(0, 3), u"If ");
        EXPECT_EQ(item.search.text_version.find(u" and "), UnicodeString::npos);
        // The second record must be wholly at its defaults, with nothing left of the column or
        // kind that was given.
        EXPECT_EQ(item.search.recs[1], TColourCategoryRec{});
    }
}

// The same condition in the same colour returns false and adds nothing. Another colour makes it a
// new search, so two items can carry the same description and text alone does not identify one.
TEST_F(ColourCategoriesModelTest, TheSameSearchIsAddedOncePerColour) {
    const TConditionInputs ing = Condition(0, cct_ends_with, u"ing");
    EXPECT_TRUE(fModel.AddASearch(ing, {}, TColourCatLinkType::ccl_and, kGreen));
    EXPECT_FALSE(fModel.AddASearch(ing, {}, TColourCatLinkType::ccl_and, kGreen));
    EXPECT_TRUE(fModel.AddASearch(ing, {}, TColourCatLinkType::ccl_and, 0x0000FF));
    ASSERT_EQ(fModel.items.size(), 2u);
    EXPECT_EQ(fModel.items[0].search.text_version, fModel.items[1].search.text_version);
}

TEST_F(ColourCategoriesModelTest, FindCountsEachLinkOverTheList) {
    // walking 1, talked 5, sing 9, Ring 3: three end with ing (any case), two are above 4.
    struct TCase {
        TColourCatLinkType link;
        int32_t found;
        std::vector<int32_t> colours;
    };
    // Only sing meets both conditions, so "and" finds 1 of 4, or 25 percent. With "or", talked
    // comes in through its 5 and all four match. With "but not", sing drops out because of its 9,
    // which leaves walking and Ring.
    const TCase cases[] = {
        {TColourCatLinkType::ccl_and, 1, {0, 0, kGreen, 0}},
        {TColourCatLinkType::ccl_or, 4, {kGreen, kGreen, kGreen, kGreen}},
        {TColourCatLinkType::ccl_but_not, 2, {kGreen, 0, 0, kGreen}},
    };
    for (const TCase& c : cases) {
        // This empties the searches but not the list, which still has the previous case's colours.
        // The "or" case colours all four rows, so the "but not" case passes only if the run itself
        // sets talked and sing back to 0.
        fModel.items.clear();
        ASSERT_TRUE(fModel.AddASearch(Condition(0, cct_ends_with, u"ing"), Condition(1, cct_greater, u"4"), c.link,
                                      kGreen));
        fModel.ProcessTheConditions();
        const TColourCategoryRec& first = fModel.items[0].search.recs[0];
        EXPECT_EQ(first.found(), c.found) << int(c.link);
        EXPECT_FLOAT_EQ(first.found_percent(), 25.0f * static_cast<float>(c.found)) << int(c.link);
        EXPECT_EQ(Colours(), c.colours) << int(c.link);
    }
}

TEST_F(ColourCategoriesModelTest, FindAppliesOnlyCheckedSearchesAndLeavesTheOthersCounts) {
    int redraws = 0;
    fModel.OnRedrawGrid = [&] { ++redraws; };
    ASSERT_TRUE(fModel.AddASearch(Condition(0, cct_ends_with, u"ing"), {}, TColourCatLinkType::ccl_and, kGreen));
    ASSERT_TRUE(fModel.AddASearch(Condition(1, cct_greater, u"4"), {}, TColourCatLinkType::ccl_and, 0xFF));
    // This search would match talked and sing. Left unchecked, it must not colour talked, and its
    // count stays at -1.
    fModel.items[1].checked = false;
    fModel.ProcessTheConditions();
    EXPECT_EQ(fModel.items[0].search.recs[0].found(), 3);
    EXPECT_FLOAT_EQ(fModel.items[0].search.recs[0].found_percent(), 75.0f);
    EXPECT_EQ(fModel.items[1].search.recs[0].found(), -1);
    EXPECT_EQ(Colours(), (std::vector<int32_t>{kGreen, 0, kGreen, kGreen}));
    EXPECT_EQ(redraws, 1);
    // Nothing checked: nothing happens.
    fModel.items[0].checked = false;
    EXPECT_FALSE(fModel.FindEnabled());
    fModel.ProcessTheConditions();
    EXPECT_EQ(redraws, 1);
    // The count from the earlier run survives, because a run with nothing checked does not reset
    // it.
    EXPECT_EQ(fModel.items[0].search.recs[0].found(), 3);
}

TEST_F(ColourCategoriesModelTest, ClearColoursAsksFirst) {
    ASSERT_TRUE(fModel.AddASearch(Condition(0, cct_ends_with, u"ing"), {}, TColourCatLinkType::ccl_and, kGreen));
    fModel.ProcessTheConditions();
    // The first answer is No, so the call returns false and the three coloured rows keep their
    // green.
    fDialogs->Answers = {TModalResult::No};
    EXPECT_FALSE(fModel.ClearColours());
    EXPECT_EQ(Colours(), (std::vector<int32_t>{kGreen, 0, kGreen, kGreen}));
    fDialogs->Answers = {TModalResult::Yes};
    EXPECT_TRUE(fModel.ClearColours());
    EXPECT_EQ(Colours(), (std::vector<int32_t>{0, 0, 0, 0}));
    // Both calls asked, whatever the answer was, so index 1 below is the question that was
    // answered with Yes.
    ASSERT_EQ(fDialogs->Asked.size(), 2u);
    EXPECT_EQ(fDialogs->Asked[1].Request.Text, u"OK to clear the colours?");
    EXPECT_EQ(fDialogs->Asked[1].Request.HelpContext, kColourCategoriesHelpTopic);
    // The searches stay.
    EXPECT_EQ(fModel.items.size(), 1u);
}

TEST_F(ColourCategoriesModelTest, DeleteAsksNamingTheSearchsNumber) {
    ASSERT_TRUE(fModel.AddASearch(Condition(0, cct_ends_with, u"ing"), {}, TColourCatLinkType::ccl_and, kGreen));
    ASSERT_TRUE(fModel.AddASearch(Condition(0, cct_ends_with, u"ed"), {}, TColourCatLinkType::ccl_and, kGreen));
    // The answers are used in order, one for each question: the first call is refused and the
    // second deletes the search.
    fDialogs->Answers = {TModalResult::No, TModalResult::Yes};
    EXPECT_FALSE(fModel.DeleteSearch(1));
    EXPECT_TRUE(fModel.DeleteSearch(1));
    // An index past the end returns false without asking, which is why two answers are enough and
    // only two questions are counted below.
    EXPECT_FALSE(fModel.DeleteSearch(5));
    ASSERT_EQ(fModel.items.size(), 1u);
    EXPECT_EQ(fModel.items[0].search.text_version, u"If Word ends with 'ing'");
    ASSERT_EQ(fDialogs->Asked.size(), 2u);
    // The question counts from one, so the search at index 1 is called condition 2.
    EXPECT_NE(fDialogs->Asked[0].Request.Text.find(u"condition 2"), UnicodeString::npos);
}

TEST_F(ColourCategoriesModelTest, StopForgetsTheList) {
    ASSERT_TRUE(fModel.AddASearch(Condition(0, cct_ends_with, u"ing"), {}, TColourCatLinkType::ccl_and, kGreen));
    fModel.Stop();
    // With the list forgotten, a run has to return without touching the rows, even though a
    // checked search had been added. The list itself still exists, so its colours can be read
    // below.
    fModel.ProcessTheConditions();
    EXPECT_EQ(Colours(), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(fModel.CurrentList, nullptr);
}

TEST(ColourCategoryItemHeightTest, TheHeightGrowsWithTheTextAndNeverDividesByZero) {
    struct TCase {
        int32_t text_width, available, lines;
    };
    // The expected line counts fit 2 + text_width / (available - 10) in whole numbers: 250 over
    // 100 gives 2 + 2 = 4, and 30 over 1 gives 32. At an available width of 10 the divisor would
    // be 0 and below that negative, so those cases stay at the base of 2 lines.
    const TCase cases[] = {{50, 110, 2}, {100, 110, 3}, {250, 110, 4}, {30, 10, 2}, {30, 0, 2}, {30, 11, 32}, {0, 5, 2}};
    for (const TCase& c : cases)
        EXPECT_EQ(CheckListItemHeight(15, c.text_width, c.available), 15 * c.lines) << c.text_width << " " << c.available;
}

} // namespace
} // namespace phrasel
