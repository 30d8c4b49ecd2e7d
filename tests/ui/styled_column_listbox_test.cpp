// Tests of the column list box: how a row's fields are laid out, sorting by header clicks, the
// row sets, and the width taken from the header.

#include "ui/styled_column_listbox.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace phrasel {
namespace {

// Checks a list box whose rows are tab-separated text: splitting a row into fields, telling
// numbers from words, sorting by header clicks and drawing. Splitting and number recognition are
// plain functions, tested without a widget. A header click goes from the box to its sort handler,
// which puts the rows back in a new order; the box then flips the direction for that column and,
// if it shows a row set, stores the new order there. The header must be attached before its widths
// can be followed.
TEST(ColumnFields, LayOut) {
    // Fields start at 4 and then every 80, so at 4, 84 and 164. The last one takes what is left up
    // to 300 and is not shortened.
    const std::vector<TColumnField> fields = LayOutColumnFields(u"alpha\t1,234\tlast field", 80, 4, 300);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].Text, u"alpha");
    EXPECT_EQ(fields[0].Left, 4);
    EXPECT_EQ(fields[0].Right, 84);
    EXPECT_TRUE(fields[0].Shorten);
    EXPECT_FALSE(fields[0].RightAligned);
    EXPECT_EQ(fields[1].Text, u"1,234");
    EXPECT_EQ(fields[1].Left, 84);
    EXPECT_EQ(fields[1].Right, 164);
    EXPECT_TRUE(fields[1].RightAligned);
    EXPECT_EQ(fields[2].Text, u"last field");
    EXPECT_EQ(fields[2].Left, 164);
    EXPECT_EQ(fields[2].Right, 300);
    EXPECT_FALSE(fields[2].Shorten);

    // A single field is also the last, so it ends at 50, the right edge, and not at the column
    // width of 80.
    const std::vector<TColumnField> one = LayOutColumnFields(u"only", 80, 0, 50);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Right, 50);
    EXPECT_FALSE(one[0].Shorten);

    // A lone tab separates two empty fields, and both are kept so that later columns do not move.
    const std::vector<TColumnField> empty_fields = LayOutColumnFields(u"\t", 10, 0, 50);
    ASSERT_EQ(empty_fields.size(), 2u);
    EXPECT_EQ(empty_fields[1].Left, 10);
}

TEST(ColumnFields, Numbers) {
    // Outer spaces, one leading sign, commas and one decimal point are accepted, but at least one
    // digit is needed, so a bare sign or comma is text.
    const std::pair<UnicodeStringView, bool> cases[] = {
        {u"12", true}, {u" -3.5 ", true}, {u"1,234,567", true}, {u"+7", true},   {u"", false},
        {u"-", false}, {u"1.2.3", false}, {u"12a", false},      {u"a12", false}, {u",", false},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(IsNumberField(text), number) << std::string(text.begin(), text.end());
}

// Fixture with a box tied to a header of eight sections and a handler that notes each sort. The
// header is declared before the box and so is destroyed after it, since the box is given a pointer
// to it.
class ColumnListboxTest : public ::testing::Test {
protected:
    ColumnListboxTest() {
        header.SetCaptions({u"Word", u"Freq", u"Texts", u"A", u"B", u"C", u"D", u"E"});
        box.SetHeaderControl(&header);
        box.OnSortTheColumn = [this](TStyledColumnListbox* sender, int32_t column, bool ascending) {
            sorts.push_back({column, ascending});
            // The caller re-sorts what the box shows.
            std::vector<UnicodeString> rows = sender->ShownRows();
            // Sorts whole rows as text, whichever column was clicked; the column is only recorded.
            std::sort(rows.begin(), rows.end());
            if (!ascending)
                std::reverse(rows.begin(), rows.end());
            // rows is a copy, so emptying the box here does not lose them.
            sender->clear();
            for (const UnicodeString& row : rows)
                sender->AddItem(row);
        };
    }

    TStyledHeaderControl header;
    TStyledColumnListbox box;
    std::vector<std::pair<int32_t, bool>> sorts;
};

TEST_F(ColumnListboxTest, ClickOnSectionSortsAndFlipsTheDirection) {
    box.AddItem(u"b\t2");
    box.AddItem(u"a\t1");
    box.HeaderSectionClicked(2);
    ASSERT_EQ(sorts.size(), 1u);
    EXPECT_EQ(sorts[0], std::make_pair(2, true));
    EXPECT_EQ(box.CurrentSortColumn(), 2);
    // The value is the direction for the next click, not the one just used: column 2 was sorted
    // ascending, so it now says false. Column 1 keeps its starting value.
    EXPECT_FALSE(box.SortAscending(2));
    EXPECT_TRUE(box.SortAscending(1));
    EXPECT_EQ(box.ItemText(0), u"a\t1");

    box.HeaderSectionClicked(2);
    ASSERT_EQ(sorts.size(), 2u);
    EXPECT_EQ(sorts[1], std::make_pair(2, false));
    EXPECT_EQ(box.ItemText(0), u"b\t2");
    EXPECT_TRUE(box.SortAscending(2));
}

TEST_F(ColumnListboxTest, SectionsFromSixOnDoNotSort) {
    // The header has sections 0 to 7, but only 0 to 5 sort. The others, and -1, leave the current
    // column as it was.
    box.HeaderSectionClicked(7);
    box.HeaderSectionClicked(6);
    box.HeaderSectionClicked(-1);
    EXPECT_TRUE(sorts.empty());
    EXPECT_EQ(box.CurrentSortColumn(), -1);
    box.HeaderSectionClicked(5);
    EXPECT_EQ(sorts.size(), 1u);
}

TEST_F(ColumnListboxTest, NoSortWithoutHandler) {
    box.OnSortTheColumn = nullptr;
    // With nobody to sort the rows, the click must not record a column or flip a direction, or the
    // box would claim an order it does not have.
    box.HeaderSectionClicked(1);
    EXPECT_EQ(box.CurrentSortColumn(), -1);
    EXPECT_TRUE(box.SortAscending(1));
}

TEST_F(ColumnListboxTest, RowSetsAreShownAndTheSortedColumnKeepsTheRowsShown) {
    TStyledColumnListbox::TStringSets sets = {{u"z\t1", u"y\t2"}, {u"q\t9"}};
    // The box keeps a pointer to the caller's sets, so they have to outlive its use of them.
    box.SetStringData(&sets, &header, 0);
    EXPECT_EQ(box.CurrentStrings(), &sets);
    EXPECT_EQ(box.CurrentStringSet(), 0);
    ASSERT_EQ(box.count(), 2);
    box.HeaderSectionClicked(0);
    // The sorted order is written back into the caller's set, so it is not lost when another set
    // is shown.
    EXPECT_EQ(sets[0], (std::vector<UnicodeString>{u"y\t2", u"z\t1"}));
    box.SetCurrentStringSet(1);
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(box.ItemText(0), u"q\t9");
    box.SetCurrentStringSet(2); // no such set: nothing changes
    EXPECT_EQ(box.CurrentStringSet(), 1);
    // A click on a column without a set of its own changes no set.
    box.HeaderSectionClicked(3);
    EXPECT_EQ(sets.size(), 2u);
}

TEST_F(ColumnListboxTest, SetStringDataNeedsAHeaderAndAnExistingSet) {
    TStyledColumnListbox other;
    other.AddItem(u"old");
    TStyledColumnListbox::TStringSets sets = {{u"a"}};
    // Only set 0 exists. The old row is removed all the same, and no sets are kept.
    other.SetStringData(&sets, &header, 1);
    EXPECT_EQ(other.count(), 0);
    EXPECT_EQ(other.CurrentStrings(), nullptr);
    other.SetStringData(&sets, nullptr, 0);
    EXPECT_EQ(other.CurrentStrings(), nullptr);
}

TEST_F(ColumnListboxTest, ColumnWidthFollowsSectionZero) {
    EXPECT_EQ(TStyledColumnListbox().ColumnWidths(), kDefaultColumnWidth);
    // The box follows the header by itself; no call to the box is needed after the resize.
    header.resizeSection(0, 137);
    EXPECT_EQ(box.ColumnWidths(), 137);
}

TEST_F(ColumnListboxTest, DrawsSelectedRowsInTheSelectionColours) {
    box.SetComponentStyle(0);
    box.AddItem(u"word\t12");
    QImage image(200, 20, QImage::Format_RGB32);
    // Green marks the pixels that nobody has painted.
    image.fill(Qt::green);
    QPainter painter(&image);
    box.DrawItem(&painter, 0, QRect(0, 0, 200, 20), true);
    box.DrawItem(&painter, 5, QRect(0, 0, 200, 20), false); // past the rows: nothing
    painter.end();
    // The far right pixel of the top row lies clear of the short text, so it shows the row's
    // background.
    EXPECT_EQ(image.pixelColor(199, 0), box.SelectedColour());
    int converted = -1;
    box.OnConvertItemText = [&](TStyledColumnListbox*, int32_t index, UnicodeString&) { converted = index; };
    int drawn = -1;
    box.OnDrawItem = [&](TStyledColumnListbox*, int32_t index, const QRect&) { drawn = index; };
    QImage other(200, 20, QImage::Format_RGB32);
    other.fill(Qt::green);
    QPainter second(&other);
    box.DrawItem(&second, 0, QRect(0, 0, 200, 20), true);
    second.end();
    // The text conversion is still called when a draw handler takes over the painting.
    EXPECT_EQ(converted, 0);
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(other.pixelColor(199, 0), QColor(Qt::green)); // the handler drew, the box did not
}

} // namespace
} // namespace phrasel
