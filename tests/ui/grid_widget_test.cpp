// The result grid's widget, offscreen: the model over every grid row, keys and mouse reaching the
// grid's actions, the width drag reaching the list's heading, the drag of a row, and the QPainter
// replay of drawing operations.

#include <QAbstractItemModelTester>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/result_grid.h"
#include "platform/codepage.h"
#include "platform/runtime.h"
#include "tests/grid/grid_test_support.h"
#include "ui/grid_widget.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

using testing::TGridTestList;

class GridWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        grid.MatchGridToListType(0, 0, &list);
        widget = std::make_unique<TGridWidget>(grid);
        widget->resize(500, 300);
        widget->GridChanged();
    }
    void TearDown() override { widget.reset(); }

    // The centre of a cell in viewport coordinates.
    QPoint Centre(int32_t col, int32_t row) const {
        const TGridRect r = grid.CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    TGridTestList list{30};
    TQBAdvStringGrid grid;
    std::unique_ptr<TGridWidget> widget;
};

TEST_F(GridWidgetTest, ModelPassesTheItemModelTesterOverTitleLinesHeadingAndEntries) {
    grid.SetHeaderStrings({u"first title", u"second title"});
    widget->GridChanged();
    QAbstractItemModelTester tester(&widget->Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    TGridTableModel& model = widget->Model();
    EXPECT_EQ(model.rowCount(), 2 + 1 + 30);
    EXPECT_EQ(model.columnCount(), grid.ColCount());
    // Title line 0 in column 1, the heading row, then the list's first entry.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("first title"));
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), QStringLiteral("w0"));
    EXPECT_EQ(model.data(model.index(32, 1)).toString(), QStringLiteral("w29"));
    // Rebinding to a longer list is seen through a reset.
    TGridTestList longer(100);
    grid.MatchGridToListType(0, 0, &longer);
    widget->GridChanged();
    EXPECT_EQ(model.rowCount(), grid.RowCount());
    grid.MatchGridToListType(0, 0, &list);
    widget->GridChanged();
}

TEST_F(GridWidgetTest, PaintingAsksOnlyForTheVisibleCells) {
    TGridTestList big(100000);
    grid.MatchGridToListType(0, 0, &big);
    widget->GridChanged();
    QImage image(500, 300, QImage::Format_RGB32);
    big.cell_requests = 0;
    QPainter painter(&image);
    widget->PaintCells(painter, image.size());
    painter.end();
    const int32_t rows_shown = 300 / grid.RowHeights(1) + 2;
    EXPECT_GT(big.cell_requests, 0);
    EXPECT_LE(big.cell_requests, rows_shown * grid.ColCount() * 2);
    grid.MatchGridToListType(0, 0, &list);
    widget->GridChanged();
}

TEST(GridReplayTest, OperationsDrawTheirPixels) {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    TFixedWidthMeasurer measurer;
    TDrawingCanvas canvas(measurer);
    const TDrawColour red = TDrawColour::FromRGB(255, 0, 0);
    const TDrawColour blue = TDrawColour::FromRGB(0, 0, 255);
    canvas.FillRect({2, 2, 12, 12}, red);
    canvas.Rectangle({20, 2, 30, 12}, blue, red);
    canvas.Line({0, 20}, {9, 20}, blue);
    canvas.PushClip({40, 0, 45, 40});
    canvas.FillRect({35, 20, 55, 30}, blue);
    canvas.PopClip();
    QPainter painter(&image);
    ReplayDrawOps(painter, canvas.Ops());
    painter.end();
    const auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
    // A rectangle covers left..right-1 and top..bottom-1.
    EXPECT_EQ(at(2, 2), QColor(Qt::red));
    EXPECT_EQ(at(11, 11), QColor(Qt::red));
    EXPECT_EQ(at(12, 12), QColor(Qt::white));
    // The frame lies inside the edge, the fill inside the frame.
    EXPECT_EQ(at(20, 2), QColor(Qt::blue));
    EXPECT_EQ(at(29, 11), QColor(Qt::blue));
    EXPECT_EQ(at(30, 11), QColor(Qt::white));
    EXPECT_EQ(at(25, 7), QColor(Qt::red));
    // A line includes both its ends.
    EXPECT_EQ(at(0, 20), QColor(Qt::blue));
    EXPECT_EQ(at(9, 20), QColor(Qt::blue));
    EXPECT_EQ(at(10, 20), QColor(Qt::white));
    // A pushed clip holds until it is popped.
    EXPECT_EQ(at(39, 25), QColor(Qt::white));
    EXPECT_EQ(at(42, 25), QColor(Qt::blue));
    EXPECT_EQ(at(46, 25), QColor(Qt::white));
}

TEST_F(GridWidgetTest, PaintingACellMatchesItsDrawingOperations) {
    const int32_t col = 1;
    const int32_t row = 2;
    // The list's text in dark blue (a list's headings give its columns' colours).
    grid.On_DataTweak = [](TQBAdvStringGrid&, int32_t, int32_t, grid_alternatives, bool, drawgrid_data_rec& d) {
        d.heading.Settext_colour(RGBColour(0, 0, 128));
    };
    TDrawingCanvas canvas(widget->Measurer());
    widget->CellOps(canvas, col, row);
    ASSERT_FALSE(canvas.Ops().empty());
    SCOPED_TRACE(canvas.Dump());
    const TTextOp* text = nullptr;
    std::optional<TDrawColour> background;
    for (const TDrawOp& op : canvas.Ops()) {
        if (const auto* t = std::get_if<TTextOp>(&op); t && !text && t->look.colour == TDrawColour::FromRGB(0, 0, 128))
            text = t;
        if (const auto* r = std::get_if<TRectOp>(&op); r && r->fill && !background)
            background = r->fill;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, u"w1");
    ASSERT_TRUE(background.has_value());

    QImage image(widget->viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    widget->PaintCells(painter, image.size());
    painter.end();
    const TGridRect cell = grid.CellRect(col, row);
    const QColor back(background->Red(), background->Green(), background->Blue());
    // The background fills the cell and the text marks pixels of its own colour near where it starts.
    EXPECT_EQ(QColor(image.pixel(cell.Right - 2, cell.Bottom - 2)), back);
    const TTextSize size = widget->Measurer().Measure(text->look.font, text->text);
    int32_t inked = 0;
    for (int32_t y = text->y; y < text->y + size.height && y < cell.Bottom; ++y)
        for (int32_t x = text->x; x < text->x + size.width && x < cell.Right; ++x)
            if (QColor(image.pixel(x, y)) != back)
                ++inked;
    EXPECT_GT(inked, 5);
    // Beyond the text's box the cell is background.
    for (int32_t x = text->x + size.width + 2; x < cell.Right - 1; ++x)
        EXPECT_EQ(QColor(image.pixel(x, (cell.Top + cell.Bottom) / 2)), back) << x;
}

// Right-to-left words in an ordinary cell look on screen as Qt itself lays out the same text
// (in reading order, with its own bidirectional algorithm) at the same place.
TEST_F(GridWidgetTest, RightToLeftCellTextLooksAsQtLaysItOut) {
    const int32_t col = 1;
    const int32_t row = 2;
    const UnicodeString shalom = u"\u05E9\u05DC\u05D5\u05DD";
    struct Case {
        bool rtl_grid;
        UnicodeString text;
        UnicodeString drawn; // the text operation's text, in drawing order
    };
    const std::vector<Case> cases = {
        {false, shalom, u"\u05DD\u05D5\u05DC\u05E9"},
        {false, u"abc " + shalom + u" de", u"abc \u05DD\u05D5\u05DC\u05E9 de"},
        {true, shalom, u"\u05DD\u05D5\u05DC\u05E9"},
        {true, u"abc " + shalom, u"\u05DD\u05D5\u05DC\u05E9 abc"},
        {true, u"\u0633\u0644\u0627\u0645", u"\u0645\u0627\u0644\u0633"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.text));
        if (c.rtl_grid) {
            fixed_lang_details_rec32 hebrew;
            hebrew.SetLCID(0x040D);
            hebrew.Setfont_name(u"DejaVu Sans");
            hebrew.Setfont_size(10);
            grid.SetLanguage(hebrew);
        }
        grid.On_DataTweak = [&](TQBAdvStringGrid&, int32_t, int32_t, grid_alternatives, bool, drawgrid_data_rec& d) {
            d.text = c.text;
            d.prefix.clear();
            d.suffix.clear();
            d.heading.Setalignment(1);
            d.heading.Settext_colour(RGBColour(0, 0, 128));
        };
        TDrawingCanvas canvas(widget->Measurer());
        widget->CellOps(canvas, col, row);
        std::vector<TDrawOp> without_text;
        const TTextOp* text = nullptr;
        for (const TDrawOp& op : canvas.Ops()) {
            const auto* t = std::get_if<TTextOp>(&op);
            if (t && t->look.colour == TDrawColour::FromRGB(0, 0, 128))
                text = t;
            else
                without_text.push_back(op);
        }
        ASSERT_NE(text, nullptr) << canvas.Dump();
        EXPECT_EQ(text->text, c.drawn);

        const TGridRect cell = grid.CellRect(col, row);
        QImage replayed(widget->viewport()->size(), QImage::Format_RGB32);
        replayed.fill(Qt::white);
        QPainter painter(&replayed);
        ReplayDrawOps(painter, canvas.Ops());
        painter.end();

        QImage background(widget->viewport()->size(), QImage::Format_RGB32);
        background.fill(Qt::white);
        painter.begin(&background);
        ReplayDrawOps(painter, without_text);
        painter.end();
        QImage expected = background.copy();
        painter.begin(&expected);
        painter.setLayoutDirection(c.rtl_grid ? Qt::RightToLeft : Qt::LeftToRight);
        painter.setFont(QtFontOf(text->look.font));
        painter.setPen(QColor(0, 0, 128));
        if (text->clip)
            painter.setClipRect(QRect(text->clip->left, text->clip->top, text->clip->Width(), text->clip->Height()));
        painter.drawText(QPoint(text->x, text->y + painter.fontMetrics().ascent()), ToQString(c.text));
        painter.end();

        int32_t inked = 0;
        int32_t differing = 0;
        for (int32_t y = cell.Top; y < cell.Bottom; ++y)
            for (int32_t x = cell.Left; x < cell.Right; ++x) {
                if (expected.pixel(x, y) != background.pixel(x, y))
                    ++inked;
                if (replayed.pixel(x, y) != expected.pixel(x, y))
                    ++differing;
            }
        EXPECT_GT(inked, 10);
        EXPECT_EQ(differing, 0);
    }
}

// Qt keys reach the grid's actions.
TEST_F(GridWidgetTest, KeysReachTheGridsActions) {
    std::vector<std::string> log;
    grid.On_DeleteOrRestoreRow = [&](TQBAdvStringGrid&, bool deleting) {
        log.push_back(deleting ? "delete" : "restore");
    };
    grid.On_CopyDataLine = [&](TQBAdvStringGrid&) { log.push_back("copy-line"); };
    grid.On_EscapePressed = [&](TQBAdvStringGrid&) { log.push_back("escape"); };
    grid.SetCurrentCell(1, 3);
    struct TCase {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::string logged;
    };
    const std::vector<TCase> cases = {
        {Qt::Key_Delete, Qt::NoModifier, "delete"},
        {Qt::Key_Insert, Qt::NoModifier, "restore"},
        {Qt::Key_Insert, Qt::ShiftModifier, "copy-line"},
        {Qt::Key_Escape, Qt::NoModifier, "escape"},
    };
    for (const TCase& c : cases) {
        log.clear();
        QTest::keyClick(widget.get(), static_cast<Qt::Key>(c.key), c.modifiers);
        ASSERT_EQ(log.size(), 1u) << c.logged;
        EXPECT_EQ(log[0], c.logged);
    }
    // Keypad 6 and 4 move the search word; 60 steps left stop at -50.
    QTest::keyClick(widget.get(), Qt::Key_6, Qt::KeypadModifier);
    EXPECT_EQ(grid.HorizontalConcDisplacement(), 1);
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(widget.get(), Qt::Key_4, Qt::KeypadModifier);
    EXPECT_EQ(grid.HorizontalConcDisplacement(), -50);
    // The main keyboard's 6 is typed, not a displacement.
    QTest::keyClick(widget.get(), Qt::Key_6);
    EXPECT_EQ(grid.HorizontalConcDisplacement(), -50);
    // Keypad 8 doubles the current row; moving keys move the current cell and scroll it into view.
    const int32_t height = grid.RowHeights(3);
    QTest::keyClick(widget.get(), Qt::Key_8, Qt::KeypadModifier);
    EXPECT_EQ(grid.RowHeights(3), height * 2);
    QTest::keyClick(widget.get(), Qt::Key_Down);
    EXPECT_EQ(grid.Row(), 4);
    QTest::keyClick(widget.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), grid.RowCount() - 1);
    EXPECT_GT(grid.TopRow(), 1);
    EXPECT_FALSE(grid.CellRect(1, grid.Row()).Bottom == 0);
}

TEST_F(GridWidgetTest, MouseAndWheelReachTheGrid) {
    std::vector<std::string> log;
    grid.On_MarkOrUnmark = [&](TQBAdvStringGrid&, int32_t list_row, bool marking) {
        log.push_back("mark " + std::to_string(list_row) + (marking ? " T" : " F"));
    };
    // Ctrl+click on a row number marks its row; a click on a data cell makes it current.
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(0, 4));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "mark 3 T");
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, Centre(2, 5));
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.Row(), 5);
    // A click on a heading sorts by its column.
    int32_t sorted = -1;
    grid.On_Sort = [&](TQBAdvStringGrid&, int32_t column, bool, TtriBool&) { sorted = column; };
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, Centre(2, 0));
    EXPECT_EQ(sorted, 2);
    // The wheel scrolls three rows a notch, within the grid.
    QWheelEvent down(QPointF(50, 50), widget->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget->viewport(), &down);
    EXPECT_EQ(grid.TopRow(), 4);
    QWheelEvent up(QPointF(50, 50), widget->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 240),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget->viewport(), &up);
    EXPECT_EQ(grid.TopRow(), 1);
}

TEST_F(GridWidgetTest, AWidthDragReachesTheListsHeading) {
    const TGridRect heading = grid.CellRect(2, 0);
    const int32_t before = grid.ColWidths(2);
    const QPoint edge(heading.Right, (heading.Top + heading.Bottom) / 2);
    QTest::mousePress(widget->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + QPoint(37, 0)),
                     widget->viewport()->mapToGlobal(QPointF(edge + QPoint(37, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget->viewport(), &move);
    QTest::mouseRelease(widget->viewport(), Qt::LeftButton, Qt::NoModifier, edge + QPoint(37, 0));
    EXPECT_EQ(grid.ColWidths(2), before + 37);
    EXPECT_EQ(list.GridHeadings().GetHeading(2).width(), before + 37);
    EXPECT_EQ(grid.grid_headers[2].width(), before + 37);
}

// A heading word wider than its column widens the grid's column (not the list's heading, which
// files keep) when the widget shows the list and whenever the widths are set from the headings
// again; a column the heading fits keeps its width, and so does a column the user narrowed.
TEST(GridWidgetHeadingTest, AColumnWidensToItsHeadingsWidestWord) {
    ResetRuntimeForTests();
    TGridTestList list{5};
    list.GridHeadings().SetCaption(2, u"Relationships here");
    list.GridHeadings().SetColumnWidth(2, 20);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    ASSERT_EQ(grid.ColWidths(2), 20);
    TGridWidget widget(grid);
    TDrawFont font;
    font.name = grid.FixedFont().name;
    font.size = grid.FixedFont().size;
    const int32_t margin = widget.Measurer().Measure(font, u"I").width;
    const int32_t word = widget.Measurer().Measure(font, u"Relationships").width;
    EXPECT_GE(grid.ColWidths(2), word + 2 * margin);
    EXPECT_LT(grid.ColWidths(2), word + 2 * margin + 4);
    EXPECT_EQ(grid.ColWidths(3), 53);
    EXPECT_EQ(list.GridHeadings().GetHeading(2).width(), 20);

    grid.SetColWidth(2, 15);
    widget.GridChanged();
    EXPECT_EQ(grid.ColWidths(2), 15);
    grid.SetupHeaderOriginalColumns();
    EXPECT_GE(grid.ColWidths(2), word + 2 * margin);
}

TEST_F(GridWidgetTest, ARowDragOfTenPixelsOrMoreStartsAJoin) {
    grid.On_JoinOrUnjoin = [](TQBAdvStringGrid&, int32_t, bool, bool) {};
    std::vector<std::pair<int32_t, int32_t>> drops;
    widget->OnRowDropped = [&](int32_t from, int32_t to) { drops.emplace_back(from, to); };
    const auto drag = [&](const QPoint& from, const QPoint& to) {
        QTest::mousePress(widget->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), widget->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &move);
        QTest::mouseRelease(widget->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    };
    // A short move inside the cell is a click, never a drop.
    const QPoint start = Centre(1, 2);
    drag(start, start + QPoint(0, 3));
    EXPECT_TRUE(drops.empty());
    EXPECT_EQ(grid.DragRow(), -1);
    // A move to another row is a drag: the owner is told the rows and the drag ends.
    drag(start, Centre(1, 6));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], std::make_pair(2, 6));
    EXPECT_EQ(grid.DragRow(), -1);
    EXPECT_FALSE(grid.Dragging());
}

TEST(GridKeyMapTest, QtKeysMapOntoTheGridsCodes) {
    EXPECT_EQ(GridKeyOfQtKey(Qt::Key_4, Qt::KeypadModifier), kKeyNumpad4);
    EXPECT_EQ(GridKeyOfQtKey(Qt::Key_4, Qt::NoModifier), '4');
    EXPECT_EQ(GridKeyOfQtKey(Qt::Key_Q, Qt::NoModifier), 'Q');
    EXPECT_EQ(GridKeyOfQtKey(Qt::Key_Enter, Qt::KeypadModifier), kKeyEnter);
    EXPECT_EQ(GridKeyOfQtKey(Qt::Key_F5, Qt::NoModifier), kKeyNone);
    EXPECT_EQ(GridShiftOf(Qt::ShiftModifier | Qt::ControlModifier), kShift | kCtrl);
}

} // namespace
} // namespace phrasel
