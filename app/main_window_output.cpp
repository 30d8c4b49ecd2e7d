// The main window's grid output: print, preview, copy, the exports and the columns window of every
// result grid.

#include "app/main_window_output.h"

#include "app/main_window.h"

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
    fPorts.push_back(std::make_unique<TGridPrintOutput>(grid, &widget, this));
    grid.SetOutputPort(fPorts.back().get());
}

TGridPrintOutput* TMainGridOutputs::PrintOutputOf(const TQBAdvStringGrid& grid) const {
    for (const auto& port : fPorts)
        if (&port->Grid() == &grid)
            return port.get();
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
