// The main window's grid output: print, preview, copy, the exports and the columns window of every
// result grid.

#include "app/main_window_output.h"

#include "app/main_window.h"

#include <stdexcept>

#include "grid/grid_export.h"
#include "grid/result_grid.h"
#include "ui/columns_dialog.h"
#include "ui/grid_print_output.h"
#include "ui/grid_widget.h"
#include "ui/save_as_dialog.h"

namespace phrasel {

TMainGridOutputs::TMainGridOutputs(QWidget* window) : fWindow(window) {}

TMainGridOutputs::~TMainGridOutputs() = default;

void TMainGridOutputs::Wire(TQBAdvStringGrid& grid, TGridWidget& widget) {
    if (fCount >= static_cast<int32_t>(fPorts.size()))
        throw std::logic_error("TMainGridOutputs: too many grids");
    auto& port = fPorts[static_cast<size_t>(fCount++)];
    port = std::make_unique<TGridPrintOutput>(grid, &widget, this);
    grid.SetOutputPort(port.get());
}

TGridPrintOutput* TMainGridOutputs::PrintOutputOf(const TQBAdvStringGrid& grid) const {
    for (int32_t i = 0; i < fCount; ++i)
        if (&fPorts[static_cast<size_t>(i)]->Grid() == &grid)
            return fPorts[static_cast<size_t>(i)].get();
    return nullptr;
}

TSaveAsChoicesPort& TMainGridOutputs::SaveAsPort() {
    if (fSaveAsOverride)
        return *fSaveAsOverride;
    if (!fSaveAs)
        fSaveAs = std::make_unique<TQtSaveAsPort>(fWindow);
    return *fSaveAs;
}

void TMainGridOutputs::SaveAsAndExport(TQBAdvStringGrid& grid, TGridExportFormat format) {
    // The exporter reports a stop or a failure (naming the file) and offers to open a saved file.
    TGridExporter exporter(grid, &SaveAsPort());
    exporter.Export(format);
}

void TMainGridOutputs::ShowColumnsDialog(TQBAdvStringGrid& grid, bool computing_page) {
    ShowColumnsDialogForGrid(grid, computing_page, fWindow);
}

void TFormPhrasel::WireGridOutputs() {
    fGridOutputs = std::make_unique<TMainGridOutputs>(this);
    for (size_t page = 0; page < fGrids.size(); ++page)
        if (fGrids[page] && fGridWidgets[page])
            fGridOutputs->Wire(*fGrids[page], *fGridWidgets[page]);
}

} // namespace phrasel
