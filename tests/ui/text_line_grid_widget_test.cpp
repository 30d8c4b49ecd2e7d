// The text-line grid's widget, offscreen: two parallel texts painted with the right-to-left one at
// the right of its cells, the grid's client size and measurer, keys, mouse and wheel reaching the
// grid, and the grid left usable when the widget goes.

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "grid/text_line_grid.h"
#include "platform/runtime.h"
#include "ui/text_line_grid_widget.h"

namespace phrasel {
namespace {

class TextLineGridWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        for (int32_t i = 0; i < 40; ++i) {
            english.push_back(u"the line");
            hebrew.push_back(u"\u05E9\u05D5\u05E8\u05D4");
        }
        array.resize(2);
        array[0].Stringlist = &english;
        array[1].Stringlist = &hebrew;
        array[1].lang_and_colour.right_to_left = true;
        widget = std::make_unique<TTextLineGridWidget>(grid);
        widget->resize(400, 300);
        grid.SetupTheStrings(array, true);
        widget->GridChanged();
    }
    void TearDown() override { widget.reset(); }

    // The leftmost and rightmost columns of dark pixels inside a rectangle of the image (-1 when
    // there are none).
    static std::pair<int, int> InkColumns(const QImage& image, const TPixelRect& r) {
        int left = -1;
        int right = -1;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (QColor(image.pixel(x, y)).lightness() < 128) {
                    left = left < 0 ? x : std::min(left, x);
                    right = std::max(right, x);
                }
        return {left, right};
    }

    TTextLines english;
    TTextLines hebrew;
    TArrayOfStringlistAndColour array;
    TTextStringGridVirtual grid;
    std::unique_ptr<TTextLineGridWidget> widget;
};

TEST_F(TextLineGridWidgetTest, TheGridMeasuresWithTheScreensFontsInTheViewportsSize) {
    EXPECT_EQ(&grid.Measurer(), &widget->Measurer());
    EXPECT_EQ(grid.ClientWidth(), widget->viewport()->width());
    EXPECT_EQ(grid.ClientHeight(), widget->viewport()->height());
    EXPECT_EQ(grid.ColWidths(0) + grid.ColWidths(1), grid.ClientWidth());
    EXPECT_GE(grid.RowHeights(0), widget->Measurer().Measure(grid.FontOfText(0, false), u"the line").height);
}

TEST_F(TextLineGridWidgetTest, TheRightToLeftTextIsPaintedAtTheRightOfItsCells) {
    grid.SetRow(10); // away from the rows looked at, so that they are not highlighted
    grid.SetTopRow(0);
    const QSize size = widget->viewport()->size();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::gray);
    {
        QPainter painter(&image);
        widget->PaintCells(painter, size);
    }
    const TPixelRect ltr = grid.CellRect(1, 0);
    const TPixelRect rtl = grid.CellRect(1, 1);
    const int middle = (ltr.left + ltr.right) / 2;
    const auto [ltr_left, ltr_right] = InkColumns(image, ltr);
    const auto [rtl_left, rtl_right] = InkColumns(image, rtl);
    ASSERT_GE(ltr_left, 0) << "the left-to-right line is painted";
    ASSERT_GE(rtl_left, 0) << "the right-to-left line is painted";
    EXPECT_LT(ltr_left, ltr.left + 12) << "it starts near the left edge";
    EXPECT_LT(ltr_right, middle);
    EXPECT_GT(rtl_left, middle);
    EXPECT_GT(rtl_right, rtl.right - 12) << "it ends near the right edge";
    // Column 0 shows the line numbers of both.
    EXPECT_GE(InkColumns(image, grid.CellRect(0, 0)).first, 0);
    EXPECT_GE(InkColumns(image, grid.CellRect(0, 1)).first, 0);
}

TEST_F(TextLineGridWidgetTest, KeysMouseAndWheelReachTheGrid) {
    widget->show();
    grid.SetRow(0);
    QTest::keyClick(widget.get(), Qt::Key_Down);
    EXPECT_EQ(grid.Row(), 1);
    QTest::keyClick(widget.get(), Qt::Key_End);
    EXPECT_EQ(grid.Row(), grid.RowCount() - 1);
    EXPECT_GT(grid.TopRow(), 0) << "the current row is scrolled into view";
    EXPECT_EQ(widget->verticalScrollBar()->value(), grid.TopRow());
    QTest::keyClick(widget.get(), Qt::Key_Home);
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(grid.TopRow(), 0);
    // A press on the third row's line makes it current.
    const TPixelRect third = grid.CellRect(1, 2);
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, QPoint(third.left + 20, third.top + 2));
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.drag_row, 2);
    EXPECT_EQ(grid.drag_col, 1);
    // The scroll bar sets the top row.
    widget->verticalScrollBar()->setValue(7);
    EXPECT_EQ(grid.TopRow(), 7);
}

TEST_F(TextLineGridWidgetTest, TheGridOutlivesItsWidget) {
    widget.reset();
    grid.SetRow(5);
    grid.SetCurrentRowText(TRowStringRec{u"changed after the widget went", {0, 0}});
    EXPECT_EQ(english[0], u"changed after the widget went");
}

} // namespace
} // namespace phrasel
