#pragma once
// The result grid's printing, print preview and copying on Qt (the page arithmetic and the
// drawing of a sheet are grid/grid_printing.h):
//   TGridPrintOutput  the grid's output port for print (command 4), preview (5) and copy (22):
//                     the print dialog and the job, one recorded page in the preview window, and
//                     the selection on the clipboard as text and a PNG picture; the export and
//                     columns-dialog commands go on to another port
//   TPreviewHandler   the preview window's commands (256 to 259) back to the grid
//   ApplyPrintInfoToPrinter / TakePrinterLayout  the print information to a QPrinter and back

#include <QPicture>
#include <QPrinter>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "grid/grid_ports.h"
#include "grid/grid_printing.h"
#include "grid/result_grid.h"
#include "ui/print_preview.h"

namespace phrasel {

class TGridCellPainter;
class TGridWidget;
class TQtTextMeasurer;
class TGridPrintOutput;

// The print information as the Qt side draws it: usable (A4 when not), in layout pixels (one
// printer pixel per screen pixel), its sizes from its margins.
TQBPrinter_rec PrintInfoForLayout(const TQBPrinter_rec& info);
// The paper, orientation, margins and colour mode of the print information onto the printer.
void ApplyPrintInfoToPrinter(const TQBPrinter_rec& info, QPrinter& printer);
// The printer's paper, orientation and margins into the print information (another printer was
// chosen), its sizes recomputed.
void TakePrinterLayout(const QPrinter& printer, TQBPrinter_rec& info);

class TPreviewHandler : public TBaseHandler {
public:
    explicit TPreviewHandler(TGridPrintOutput& patrao) : fPatrao(patrao) {}
    void HandleCommand(int32_t code) override;

private:
    TGridPrintOutput& fPatrao;
};

// What the print dialog was answered with.
struct TPrintDialogChoice {
    TPrintRange range = TPrintRange::PageNumbers;
    int32_t from = 1;
    int32_t to = 1;
};

class TGridPrintOutput : public TGridOutputPort {
public:
    // The grid (and the widget, when given: its cell painter and measurer draw the pages) must
    // outlive this object. others receives the export and columns-dialog commands.
    explicit TGridPrintOutput(TQBAdvStringGrid& grid, TGridWidget* widget = nullptr, TGridOutputPort* others = nullptr);
    ~TGridPrintOutput() override;
    TGridPrintOutput(const TGridPrintOutput&) = delete;
    TGridPrintOutput& operator=(const TGridPrintOutput&) = delete;

    // TGridOutputPort
    void Print(TQBAdvStringGrid& grid) override;
    void PrintPreview(TQBAdvStringGrid& grid) override;
    void RerenderPrintPreview(TQBAdvStringGrid& grid) override;
    void CopyToClipboard(TQBAdvStringGrid& grid) override;
    void SaveAsAndExport(TQBAdvStringGrid& grid, TGridExportFormat format) override;
    void ShowColumnsDialog(TQBAdvStringGrid& grid, bool computing_page) override;

    // The print dialog and the job. A printer changed in the dialog is paginated again and
    // printed on; columns past the page width are named and printed without only on a yes.
    void OfferToPrint();
    // The current page into the preview window, shown.
    void PrintPreview();
    // The selection on the clipboard, as the grid's clipboard settings say.
    void SaveToClipboard();

    // The print dialog, replaceable (tests): shows it for the printer with the title and pages;
    // true when confirmed, with the choice (the printer may have been changed in it).
    std::function<bool(QPrinter& printer, const QString& title, int32_t current_page, int32_t total_pages,
                       TPrintDialogChoice& choice)>
        ChoosePrint;

    TQBAdvStringGrid& Grid() { return fGrid; }
    QPrinter& Printer() { return fPrinter; }
    TQBPrinter_rec& PrintInfo() { return fInfo; }
    TQBPrintChoice& PrintChoice() { return fChoice; }
    TQBFormPrintPreview* PreviewForm() { return fPreview.get(); }
    TPreviewHandler& Handler() { return fHandler; }
    // The sheets of the last print, and the last failure shown.
    const std::vector<TPrintSheet>& LastSheets() const { return fLastSheets; }
    // The most pixels of either side of a clipboard picture; a larger selection is copied as text.
    static constexpr int32_t kMaxPictureSide = 16384;

private:
    // Fills the print information from the owner (On_GetPrinterInfo) when empty, for layout.
    void EnsurePrintInfo();
    TTextMeasurer& Measurer();
    TGridCellPainter& CellPainter();
    QPicture RecordSheet(TGridPagePainter& page, const TPrintSheet& sheet, const TPageTable& table,
                         const TColumnFit& columns);
    bool DefaultChoosePrint(QPrinter& printer, const QString& title, int32_t current_page, int32_t total_pages,
                            TPrintDialogChoice& choice);

    TQBAdvStringGrid& fGrid;
    TGridWidget* fWidget;
    TGridOutputPort* fOthers;
    std::unique_ptr<TQtTextMeasurer> fOwnMeasurer;
    std::unique_ptr<TGridCellPainter> fOwnPainter;
    QPrinter fPrinter;
    TQBPrinter_rec fInfo;
    TQBPrintChoice fChoice;
    TPreviewHandler fHandler{*this};
    std::unique_ptr<TQBFormPrintPreview> fPreview;
    std::vector<TPrintSheet> fLastSheets;
};

} // namespace phrasel
