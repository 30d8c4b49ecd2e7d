// The plot settings dialog's model: items numbered with leading zeros, sets made by dropping the
// selection and shown with ranges, duplicate drops ignored, OK only with both kinds of set, the
// sets shown again after OK, and fresh lists for a new document even with the same counts.

#include "shell/plot_settings_model.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/messages.h"
#include "tests/engine/conc_document_test_support.h"

namespace phrasel {
namespace {

// Numbers run from one without leading zeros, as in text1.txt, so a zero in front of an item's
// text can only come from the model.
std::vector<UnicodeString> Names(int32_t n, UnicodeStringView stem) {
    std::vector<UnicodeString> names;
    for (int32_t i = 0; i < n; ++i)
        names.push_back(UnicodeString(stem) + Format(u"%d.txt", {i + 1}));
    return names;
}

// Apart from the serial, equal arguments give equal items, which lets a test build two documents
// that differ in nothing else. The choices keep their defaults until a test fills them.
TPlotDocumentItems Items(uint64_t serial, int32_t texts, int32_t sws, UnicodeStringView stem = u"text") {
    TPlotDocumentItems items;
    items.document_serial = serial;
    items.file_names = Names(texts, stem);
    for (int32_t j = 0; j < sws; ++j)
        items.search_words.push_back(Format(u"word%d", {j + 1}));
    return items;
}

// Takes the numbers as the dialog shows them and shifts them by one for the index. The at call
// throws for 0 or for a number past the end, so a mistyped test fails instead of touching other
// memory.
void Select(TPlotSetsSide& side, std::initializer_list<int32_t> one_based) {
    // Clears first, so each call replaces the selection instead of adding to it, and an empty list
    // deselects everything.
    for (TPlotAvailableItem& item : side.available)
        item.selected = false;
    for (const int32_t n : one_based)
        side.available.at(static_cast<size_t>(n - 1)).selected = true;
}

TEST(PlotSetCodecTest, ShownOneBasedStoredZeroBased) {
    // Each number goes up by one, giving 1, 2, 3, 5; the unbroken run becomes 1-3 and the 5 stands
    // alone.
    EXPECT_EQ(PlotSetText({0, 1, 2, 4}), u"1-3,5");
    EXPECT_EQ(PlotSetNumbers(u"1-3,5"), (std::vector<int32_t>{0, 1, 2, 4}));
    // The round trip covers a single item, a run with a gap, numbers out of order and the empty
    // set. Since {11, 2, 7} must come back unchanged, the codec may not sort.
    const std::vector<std::vector<int32_t>> sets = {{0}, {3, 4, 5, 9}, {11, 2, 7}, {}};
    for (const std::vector<int32_t>& set : sets)
        EXPECT_EQ(PlotSetNumbers(PlotSetText(set)), set);
}

TEST(PlotSettingsModelTest, TwelveTextsReadZeroOneToTwelve) {
    TPlotSettingsModel model;
    model.Prepare(Items(1, 12, 2));
    ASSERT_EQ(model.files.available.size(), 12u);
    EXPECT_EQ(model.files.available[0].text, u"01 text1.txt");
    EXPECT_EQ(model.files.available[11].text, u"12 text12.txt");
    // Each side pads to its own width: two search words need one digit even though the twelve
    // texts need two.
    EXPECT_EQ(model.search_words.available[1].text, u"2 word2");
    // Nine texts: the digits of ten.
    model.Prepare(Items(2, 9, 1));
    EXPECT_EQ(model.files.available[8].text, u"09 text9.txt");
}

TEST(PlotSettingsModelTest, DroppingTheSelectionMakesASetOnceAndMarksIt) {
    TPlotSettingsModel model;
    model.Prepare(Items(1, 12, 2));
    // Starts from no sets, so the single set expected below can only come from the drop.
    model.files.Clear();
    Select(model.files, {1, 2, 3, 5});
    const UnicodeString drag = model.files.DragString();
    EXPECT_EQ(drag, u"1-3,5");
    // Drop receives the text made by DragString and returns true when it added a set.
    EXPECT_TRUE(model.files.Drop(drag));
    EXPECT_EQ(model.files.sets, (std::vector<UnicodeString>{u"1-3,5"}));
    // Index 4 is item 5, which is in the set; index 3 is item 4, which falls in the gap between
    // 1-3 and 5.
    EXPECT_TRUE(model.files.available[4].marked);
    EXPECT_FALSE(model.files.available[3].marked);
    // The same selection again adds nothing.
    EXPECT_FALSE(model.files.AddSelection());
    EXPECT_EQ(model.files.sets.size(), 1u);
    // An empty selection neither.
    Select(model.files, {});
    EXPECT_FALSE(model.files.AddSelection());
    EXPECT_EQ(model.files.sets.size(), 1u);
}

TEST(PlotSettingsModelTest, AllIntoOneSetAndSeparateSets) {
    TPlotSettingsModel model;
    model.Prepare(Items(1, 4, 3));
    model.Show(); // not selected before: separate sets on both sides
    EXPECT_EQ(model.files.sets, (std::vector<UnicodeString>{u"1", u"2", u"3", u"4"}));
    EXPECT_EQ(model.search_words.sets.size(), 3u);
    // Replaces the four separate sets instead of adding a fifth beside them.
    model.files.AllIntoOneSet();
    EXPECT_EQ(model.files.sets, (std::vector<UnicodeString>{u"1-4"}));
    model.files.Clear();
    EXPECT_TRUE(model.files.sets.empty());
    // Marks show which items are in a set, so they have to go when the sets do.
    for (const TPlotAvailableItem& item : model.files.available)
        EXPECT_FALSE(item.marked);
}

TEST(PlotSettingsModelTest, OkNeedsBothKindsOfSet) {
    TPlotSettingsModel model;
    model.Prepare(Items(1, 3, 2));
    model.Show();
    // Show filled both sides, so emptying one leaves just that kind missing. The second half turns
    // the case round, with search words but no texts.
    model.search_words.Clear();
    EXPECT_FALSE(model.Ok());
    EXPECT_FALSE(model.options_selected);
    model.files.Clear();
    model.search_words.AllIntoOneSet();
    EXPECT_FALSE(model.Ok());
    model.files.AllIntoOneSet();
    EXPECT_TRUE(model.Ok());
    EXPECT_TRUE(model.options_selected);
    // The options hold zero-based numbers, so the set shown as 1-3 is stored as {0, 1, 2}.
    EXPECT_EQ(model.PlotOptions.file_sets, (std::vector<std::vector<int32_t>>{{0, 1, 2}}));
    EXPECT_EQ(model.PlotOptions.search_word_sets, (std::vector<std::vector<int32_t>>{{0, 1}}));
}

TEST(PlotSettingsModelTest, ShowingAgainAfterOkRestoresTheSetsAndMarks) {
    TPlotSettingsModel model;
    TPlotDocumentItems items = Items(7, 12, 3);
    model.Prepare(items);
    model.Show();
    model.files.Clear();
    Select(model.files, {1, 2, 3, 5});
    model.files.AddSelection();
    // Select has dropped items 1, 2, 3 and 5 again, so the second set holds item 12 alone.
    Select(model.files, {12});
    model.files.AddSelection();
    model.files_first = false;
    ASSERT_TRUE(model.Ok());
    // The caller copies the options into the document, and shows the dialog again for it.
    items.choices = model.PlotOptions;
    // The serial is still 7, so the model takes this as the same document and keeps
    // options_selected; Show then rebuilds the sets from the choices instead of making separate
    // ones.
    model.Prepare(items);
    EXPECT_TRUE(model.options_selected);
    model.Show();
    EXPECT_EQ(model.files.sets, (std::vector<UnicodeString>{u"1-3,5", u"12"}));
    EXPECT_FALSE(model.files_first);
    for (int32_t n = 1; n <= 12; ++n)
        EXPECT_EQ(model.files.available[static_cast<size_t>(n - 1)].marked, n <= 3 || n == 5 || n == 12) << n;
    // These are the separate sets made by the first Show, which have to survive Ok just as the
    // edited ones do.
    EXPECT_EQ(model.search_words.sets, (std::vector<UnicodeString>{u"1", u"2", u"3"}));
}

TEST(PlotSettingsModelTest, ANewDocumentWithEqualCountsIsRefilled) {
    TPlotSettingsModel model;
    TPlotDocumentItems first = Items(1, 3, 2, u"old");
    model.Prepare(first);
    model.Show();
    model.files.AllIntoOneSet();
    ASSERT_TRUE(model.Ok());
    // Three texts and two search words again, so comparing counts would keep the old names in the
    // list.
    TPlotDocumentItems second = Items(2, 3, 2, u"new");
    model.Prepare(second);
    EXPECT_FALSE(model.options_selected);
    EXPECT_EQ(model.files.available[0].text, u"1 new1.txt");
    model.Show();
    // Three separate sets show that the single set accepted for the first document was not carried
    // over.
    EXPECT_EQ(model.files.sets.size(), 3u);
    // The same names in another document are still another document.
    model.files.AllIntoOneSet();
    ASSERT_TRUE(model.Ok());
    TPlotDocumentItems third = Items(3, 3, 2, u"new");
    // Even with choices from an accepted dialog filled in, the new serial decides and the document
    // counts as not yet chosen.
    third.choices = model.PlotOptions;
    model.Prepare(third);
    EXPECT_FALSE(model.options_selected);
}

TEST(PlotSettingsModelTest, StoredNumbersWithoutAnItemAreLeftOut) {
    TPlotSettingsModel model;
    TPlotDocumentItems items = Items(1, 3, 2);
    model.Prepare(items);
    model.Show();
    // Without an accepted Ok, Show would make separate sets and never read the stored choices set
    // below.
    ASSERT_TRUE(model.Ok());
    // With three texts the valid numbers are 0 to 2. {0, 7} shrinks to {0}, shown as 1, while {9}
    // is left with nothing and disappears like the empty set.
    items.choices.file_sets = {{0, 7}, {9}, {}};
    // A negative number is dropped as well, so only 1 remains, shown as 2.
    items.choices.search_word_sets = {{-1, 1}};
    model.Prepare(items);
    model.Show();
    EXPECT_EQ(model.files.sets, (std::vector<UnicodeString>{u"1"}));
    EXPECT_EQ(model.search_words.sets, (std::vector<UnicodeString>{u"2"}));
}

// One text and one search word allow just one set on each side, so there is nothing to choose; a
// second item on either side is enough to want the dialog.
TEST(PlotSettingsModelTest, OneTextAndOneSearchWordNeedNoDialog) {
    EXPECT_FALSE(TPlotSettingsModel::DialogWanted(Items(1, 1, 1)));
    EXPECT_TRUE(TPlotSettingsModel::DialogWanted(Items(1, 2, 1)));
    EXPECT_TRUE(TPlotSettingsModel::DialogWanted(Items(1, 1, 2)));
}

} // namespace
} // namespace phrasel

namespace phrasel {
namespace {

// Two runs over the same texts: each document is its own, even with the same texts and words.
class PlotItemsOfDocumentTest : public phrasel::testing::TDocumentTest {};

TEST_F(PlotItemsOfDocumentTest, ShortNamesSearchWordsAndADocumentOfItsOwn) {
    Choose("alpha.txt", "the cat sat on the mat with a dog\n");
    Choose("beta.txt", "a dog and a cat\n");
    const std::unique_ptr<T_WholePhraselHolder> first = NewDocument();
    ASSERT_TRUE(Run(*first, {u"cat", u"dog"}));
    const TPlotDocumentItems items = PlotItemsOfDocument(*first);
    EXPECT_EQ(items.file_names, (std::vector<UnicodeString>{u"alpha.txt", u"beta.txt"}));
    EXPECT_EQ(items.search_words, (std::vector<UnicodeString>{u"cat", u"dog"}));
    TPlotSettingsModel model;
    model.Prepare(items);
    model.Show();
    // Sets options_selected, so the last check can tell a real reset from a flag that was never
    // set.
    ASSERT_TRUE(model.Ok());

    const std::unique_ptr<T_WholePhraselHolder> second = NewDocument();
    ASSERT_TRUE(Run(*second, {u"cat", u"dog"}));
    // The serial is what Prepare relies on to tell these two documents apart, as their texts and
    // search words are equal.
    EXPECT_NE(second->document_serial, first->document_serial);
    model.Prepare(PlotItemsOfDocument(*second));
    EXPECT_FALSE(model.options_selected);
}

} // namespace
} // namespace phrasel
