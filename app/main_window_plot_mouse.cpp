// The main window's plot grid under the mouse: the context of the hit nearest to the word under
// the pointer, shown in the status bar as the pointer moves over a row's plot (app/main_window.h).

#include <QEvent>
#include <QMouseEvent>

#include "app/main_window.h"
#include "engine/conc_document.h"
#include "engine/conc_plot.h"
#include "ui/grid_widget.h"

namespace phrasel {

void TFormPhrasel::PlotGridEvent(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseMove || fDestroying)
        return;
    TGridWidget* plot_widget = fGridWidgets[kPagePlot];
    if (!plot_widget || watched != plot_widget->viewport())
        return;
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    PlotGridMouseMove(at.x(), at.y());
}

void TFormPhrasel::PlotGridMouseMove(int32_t x, int32_t y) {
    // Not re-entered: showing the context may yield to the event loop.
    if (fInPlotMouseMove || !fSmallHandlers)
        return;
    fInPlotMouseMove = true;
    struct TClear {
        bool& flag;
        ~TClear() { flag = false; }
    } clear{fInPlotMouseMove};

    T_WholePhraselHolder* document = Document();
    TConcPlotList* plot = document ? document->ConcPlotList() : nullptr;
    TQBAdvStringGrid& grid = GridOf(kPagePlot);
    if (!plot || grid.CurrentQBList() != plot)
        return;
    int32_t col = 0;
    int32_t row = 0;
    if (!grid.MouseToCell(x, y, col, row))
        return;
    const int32_t data_row = grid.DataRowOfGridRow(row);
    if (data_row < 1 || grid.GetADrawgridDataRec(col, data_row, false).kind != kCellPlot)
        return;
    // With the overall row shown it is the first row; the entries follow.
    const int32_t list_row = data_row - 1;
    const bool overall = plot->ShowingOverallLine() && list_row == 0;
    const int32_t index = list_row - plot->OverallCount();
    if (!overall && (index < 0 || index >= plot->Count()))
        return;
    TConcordancePlotEntry* entry = overall ? &plot->OverallPlotEntry() : plot->PlotEntry(index);
    if (!entry || !entry->data.general_PlotEntryList)
        return;
    const TGridRect cell = grid.CellRect(col, row);
    const int32_t word = TQBPlottingList::WordNumFromPlotPixelPosition(
        *entry->data.general_PlotEntryList, overall, entry->data.words_in_file, x - cell.Left, cell.Right - cell.Left);
    if (word == kNoPlotPosition)
        return;
    fSmallHandlers->ShowNearestPlotContext(word, row, cell, *entry);
}

} // namespace phrasel
