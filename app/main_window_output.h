#pragma once
// The main window's grid output: every result grid's print, preview and copy (TGridPrintOutput
// drawing with the grid's own widget), its exports through the save-as dialog and its columns
// window. The window owns one TMainGridOutputs, made after its grids and gone before them.

#include <memory>
#include <vector>

#include "grid/grid_ports.h"

class QWidget;

namespace phrasel {

class TGridPrintOutput;
class TGridWidget;
class TQBAdvStringGrid;
class TQtSaveAsPort;
class TSaveAsChoicesPort;

class TMainGridOutputs : public TGridOutputPort {
public:
    // window: the parent of the dialogs and the window the columns form stands beside.
    explicit TMainGridOutputs(QWidget* window);
    ~TMainGridOutputs() override;
    TMainGridOutputs(const TMainGridOutputs&) = delete;
    TMainGridOutputs& operator=(const TMainGridOutputs&) = delete;

    // Gives the grid its output port; grid and widget must outlive this object.
    void Wire(TQBAdvStringGrid& grid, TGridWidget& widget);
    // The port of the grid when wired here, else nullptr.
    TGridPrintOutput* PrintOutputOf(const TQBAdvStringGrid& grid) const;

    // The save-as dialog the exports ask (the program's own one unless replaced; not owned).
    void SetSaveAsPort(TSaveAsChoicesPort* port) { fSaveAsOverride = port; }

    // ---- TGridOutputPort: what the print port passes on ----
    void SaveAsAndExport(TQBAdvStringGrid& grid, TGridExportFormat format) override;
    void ShowColumnsDialog(TQBAdvStringGrid& grid, bool computing_page) override;
    // Printing, preview and copy are the print port's own: never passed on.
    void Print(TQBAdvStringGrid&) override {}
    void PrintPreview(TQBAdvStringGrid&) override {}
    void RerenderPrintPreview(TQBAdvStringGrid&) override {}
    void CopyToClipboard(TQBAdvStringGrid&) override {}

private:
    TSaveAsChoicesPort& SaveAsPort();

    QWidget* fWindow;
    std::unique_ptr<TQtSaveAsPort> fSaveAs;
    TSaveAsChoicesPort* fSaveAsOverride = nullptr;
    std::vector<std::unique_ptr<TGridPrintOutput>> fPorts;
};

} // namespace phrasel
