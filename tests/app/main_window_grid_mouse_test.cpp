// The real main window's grids under the mouse, offscreen: the pointer over a row's plot shows
// the context of the hit nearest to it in the status bar; a hint over a cell whose data the
// screen cut off says so once per grid, and a cell that shows all its data says nothing.

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QToolTip>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "tests/app/main_window_fixture.h"
#include "engine/conc_document.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "shell/main_window_start_up.h"
#include "ui/grid_widget.h"
#include "ui/status_bar.h"
#include "ui/status_panels.h"

namespace phrasel::testing_support {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = kMainWindowCorpus;

class MainWindowGridMouseTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
        ASSERT_TRUE(window->RunConcordance({u"time"}));
        QApplication::processEvents();
    }
    void TearDown() override {
        QToolTip::hideText();
        MainWindowFixture::TearDown();
    }
    UnicodeString LongPanel() { return window->StatusBarWidget().Panels().Panel(kPanelLongMessage).Text; }
    // The pointer moved to (x, y) of a grid's viewport, as Qt hands it to the window's filter.
    void MoveTo(TGridWidget& widget, int x, int y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), widget.viewport()->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget.viewport(), &move);
    }
    // The screen's painting of every cell that shows.
    void Paint(TGridWidget& widget) {
        QImage image(widget.viewport()->size(), QImage::Format_ARGB32);
        QPainter painter(&image);
        widget.PaintCells(painter, widget.viewport()->size());
    }
    void HintAt(TGridWidget& widget, QPoint at) {
        QHelpEvent hint(QEvent::ToolTip, at, widget.viewport()->mapToGlobal(at));
        QApplication::sendEvent(widget.viewport(), &hint);
    }
    int32_t ObscuredBoxes() const {
        int32_t boxes = 0;
        for (const auto& asked : dialogs->Asked)
            if (asked.Request.Text == _QBDataPartlyObscured)
                ++boxes;
        return boxes;
    }
};

TEST_F(MainWindowGridMouseTest, ThePointerOverARowsPlotShowsTheNearestHitsContext) {
    window->Pager().setCurrentIndex(kPagePlot);
    QApplication::processEvents();
    TGridWidget& widget = window->GridWidget(kPagePlot);
    TQBAdvStringGrid& grid = widget.Grid();
    ASSERT_EQ(grid.CurrentQBList(), window->Document()->ConcPlotList());
    const int32_t row = grid.GridRowOfDataRow(1);
    int32_t plot_col = -1;
    for (int32_t c = 0; c < grid.ColCount() && plot_col < 0; ++c)
        if (grid.GetADrawgridDataRec(c, 1, false).kind == kCellPlot)
            plot_col = c;
    ASSERT_GE(plot_col, 0);
    const TGridRect cell = grid.CellRect(plot_col, row);
    ASSERT_GT(cell.Right, cell.Left);
    const int y = (cell.Top + cell.Bottom) / 2;

    // Over the heading and over another column of the row: no hit's context.
    MoveTo(widget, (cell.Left + cell.Right) / 2, grid.CellRect(plot_col, grid.GridRowOfDataRow(0)).Top + 2);
    MoveTo(widget, grid.CellRect(0, row).Left + 2, y);
    EXPECT_FALSE(LongPanel().starts_with(u"Hit ")) << UnicodeToUTF8(LongPanel());
    // Across the plot the pointer meets a hit.
    UnicodeString shown;
    for (int x = cell.Left; x < cell.Right && shown.empty(); ++x) {
        MoveTo(widget, x, y);
        if (LongPanel().starts_with(u"Hit "))
            shown = LongPanel();
    }
    ASSERT_FALSE(shown.empty()) << "no hit's context over the plot";
    // From the left the first hit of the row is met first.
    EXPECT_TRUE(shown.starts_with(u"Hit 1, word ")) << UnicodeToUTF8(shown);
}

TEST_F(MainWindowGridMouseTest, AHintOverACellTheScreenCutOffSaysSoOncePerGrid) {
    TGridWidget& widget = window->GridWidget(kPageConcordance);
    TQBAdvStringGrid& grid = widget.Grid();
    const int32_t row = grid.GridRowOfDataRow(1);
    Paint(widget);
    // The row number shows whole: no box.
    const TGridRect number = grid.CellRect(0, row);
    HintAt(widget, QPoint((number.Left + number.Right) / 2, (number.Top + number.Bottom) / 2));
    EXPECT_EQ(ObscuredBoxes(), 0);

    // The line's column made too narrow for its line.
    grid.SetColWidth(1, 40);
    Paint(widget);
    const TGridRect line = grid.CellRect(1, row);
    const QPoint at((line.Left + line.Right) / 2, (line.Top + line.Bottom) / 2);
    HintAt(widget, at);
    EXPECT_EQ(ObscuredBoxes(), 1);
    HintAt(widget, at);
    EXPECT_EQ(ObscuredBoxes(), 1);
}

} // namespace
} // namespace phrasel::testing_support
