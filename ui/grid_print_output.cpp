/*
 * Prints a grid, draws its print preview and copies its selection to the clipboard as text and
 * picture. Drawing goes first into a TDrawingCanvas as a list of operations and is then replayed
 * onto a recorded page, the preview page or an image. Printing and preview share fInfo, the page
 * settings, and fChoice, the pages and selection; EnsurePrintInfo has to run before
 * ComputePageSizes, whose table then decides the sheets. Commands from the preview window come
 * back through TPreviewHandler, which moves the grid's page and renders again.
 */
#include "ui/grid_print_output.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>

#include <algorithm>
#include <cmath>

#include "grid/cell_painting.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "ui/clipboard_text.h"
#include "ui/grid_widget.h"
#include "ui/print_output.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

// Which printer a job goes to: its name, or the file it prints to.
QString PrinterIdentity(const QPrinter& printer) {
    // OfferToPrint compares this before and after the dialog, so switching from a printer to a
    // file counts as a change of printer.
    return printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
}

// The grid's output mode for the life of the object, the screen and a repaint after it.
class TOutputScope {
public:
    TOutputScope(TQBAdvStringGrid& grid, TQBoutput mode) : fGrid(grid) { fGrid.SetOutputMode(mode); }
    // Runs on every way out of the block, also on the early return when printing is stopped. The
    // mode goes back to the screen and not to the one before, so these scopes must not be nested.
    ~TOutputScope() {
        fGrid.SetOutputMode(TQBoutput::Screen);
        fGrid.Refresh();
    }
    TOutputScope(const TOutputScope&) = delete;
    TOutputScope& operator=(const TOutputScope&) = delete;

private:
    TQBAdvStringGrid& fGrid;
};

double MillimetresPerUnit(const TQBPrinter_rec& info) {
    return info.measurement_unit() == 0 ? 25.4 : 10.0;
}

void TellUser(TTMSStylableForm* owner, const UnicodeString& text) {
    TDialogRequest request;
    request.Owner = owner;
    request.Type = TMsgDlgType::Error;
    request.Text = text;
    FormCentredMessageDlg(request);
}

} // namespace

TQBPrinter_rec PrintInfoForLayout(const TQBPrinter_rec& info) {
    // Works on a copy, so the caller's record is unchanged. The sizes are worked out last, from
    // the resolution and scale set just before.
    TQBPrinter_rec r = UsablePrintInfo(info);
    r.Setpixels_per_inch(LayoutPixelsPerInch());
    r.Setscale_factor(1.0f);
    SetPrinterSizesToMargins(r);
    return r;
}

void ApplyPrintInfoToPrinter(const TQBPrinter_rec& info, QPrinter& printer) {
    // The page size is always given upright, the short side as width; turning the page is left to
    // the orientation.
    const double w = std::min(info.paper_width_mm(), info.paper_height_mm());
    const double h = std::max(info.paper_width_mm(), info.paper_height_mm());
    const QPageSize size(QSizeF(w, h), QPageSize::Millimeter);
    const QPageLayout::Orientation orientation =
        info.orientation() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    // The printable rectangle in millimetres gives the margins in the page's orientation.
    const QMarginsF margins(info.printable_mm(0), info.printable_mm(1),
                            std::max(0.0, (orientation == QPageLayout::Landscape ? h : w) - info.printable_mm(2)),
                            std::max(0.0, (orientation == QPageLayout::Landscape ? w : h) - info.printable_mm(3)));
    QPageLayout layout(size, orientation, QMarginsF(), QPageLayout::Millimeter);
    // In standard mode setMargins refuses values outside the layout's limits and keeps the old
    // ones. Full-page mode takes them as given, and the mode is put back afterwards.
    layout.setMode(QPageLayout::FullPageMode);
    layout.setMargins(margins);
    layout.setMode(QPageLayout::StandardMode);
    printer.setPageLayout(layout);
    printer.setColorMode(info.monochrome() ? QPrinter::GrayScale : QPrinter::Color);
}

// The way back from ApplyPrintInfoToPrinter. An invalid layout or a paper without size leaves the
// record untouched.
void TakePrinterLayout(const QPrinter& printer, TQBPrinter_rec& info) {
    const QPageLayout layout = printer.pageLayout();
    if (!layout.isValid())
        return;
    const QSizeF paper = layout.pageSize().size(QPageSize::Millimeter);
    if (paper.width() <= 0 || paper.height() <= 0)
        return;
    // Short side first, as the other direction expects, and in whole millimetres: Letter, 215.9 by
    // 279.4, becomes 216 by 279.
    info.Setpaper_width_mm(static_cast<int32_t>(std::lround(std::min(paper.width(), paper.height()))));
    info.Setpaper_height_mm(static_cast<int32_t>(std::lround(std::max(paper.width(), paper.height()))));
    info.Setorientation(layout.orientation() == QPageLayout::Landscape ? 1 : 0);
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    const double unit = MillimetresPerUnit(info);
    info.Setmargin(0, static_cast<float>(m.left() / unit));
    info.Setmargin(1, static_cast<float>(m.top() / unit));
    info.Setmargin(2, static_cast<float>(m.right() / unit));
    info.Setmargin(3, static_cast<float>(m.bottom() / unit));
    SetPrinterSizesToMargins(info);
}

// ---- The preview's commands ----

void TPreviewHandler::HandleCommand(int32_t code) {
    TQBFormPrintPreview* form = fPatrao.PreviewForm();
    // Acts only for a preview window that names this object as its handler; commands from another
    // are dropped.
    if (form == nullptr || form->CellHandler != this)
        return;
    TQBAdvStringGrid& grid = fPatrao.Grid();
    switch (code) {
    case kPreviewCommandRender:
        fPatrao.PrintPreview();
        return;
    case kPreviewCommandPrint:
        fPatrao.OfferToPrint();
        return;
    case kPreviewCommandForward:
        // Pages count from 0, so the last is print_total_pages - 1. At either end the page stays
        // and the preview is merely drawn again.
        if (grid.current_page < grid.print_total_pages - 1)
            ++grid.current_page;
        break;
    case kPreviewCommandBack:
        if (grid.current_page > 0)
            --grid.current_page;
        break;
    default:
        break;
    }
    // From the first row of the page shown.
    int32_t first = 1;
    // The top row is never set to 0, even if the page's recorded start is 0, and it is 1 when the
    // page has no recorded start.
    if (grid.current_page >= 0 && grid.current_page < grid.page_starts_at_line.Count())
        first = std::max(1, grid.page_starts_at_line[grid.current_page]);
    grid.SetTopRow(first);
    // Reads the top row back from the grid, so the current cell follows the row the grid really
    // took.
    grid.SetCurrentCell(grid.Col(), grid.TopRow());
    fPatrao.PrintPreview();
}

// ---- The output ----

TGridPrintOutput::TGridPrintOutput(TQBAdvStringGrid& grid, TGridWidget* widget, TGridOutputPort* others)
    : fGrid(grid), fWidget(widget), fOthers(others), fPrinter(QPrinter::ScreenResolution) {
    // The question to the user is a replaceable function; this default shows Qt's print dialog. It
    // holds a pointer to this object, so it is valid only while the object lives at the same
    // address.
    ChoosePrint = [this](QPrinter& printer, const QString& title, int32_t current_page, int32_t total_pages,
                         TPrintDialogChoice& choice) {
        return DefaultChoosePrint(printer, title, current_page, total_pages, choice);
    };
}

TGridPrintOutput::~TGridPrintOutput() = default;

// The port's methods for printing, preview and clipboard ignore the grid they are handed and work
// on fGrid; export and the columns dialog pass it on.
void TGridPrintOutput::Print(TQBAdvStringGrid&) {
    OfferToPrint();
}
void TGridPrintOutput::PrintPreview(TQBAdvStringGrid&) {
    PrintPreview();
}
void TGridPrintOutput::RerenderPrintPreview(TQBAdvStringGrid&) {
    // Only refreshes a preview that is on show; it never opens one.
    if (fPreview && fPreview->isVisible())
        PrintPreview();
}
void TGridPrintOutput::CopyToClipboard(TQBAdvStringGrid&) {
    SaveToClipboard();
}
void TGridPrintOutput::SaveAsAndExport(TQBAdvStringGrid& grid, TGridExportFormat format) {
    // With no other port given, the request does nothing.
    if (fOthers)
        fOthers->SaveAsAndExport(grid, format);
}
void TGridPrintOutput::ShowColumnsDialog(TQBAdvStringGrid& grid, bool computing_page) {
    if (fOthers)
        fOthers->ShowColumnsDialog(grid, computing_page);
}

// Asks the grid's handler, or takes the default, only while fInfo is empty. Later calls keep what
// is there, including a layout taken from the print dialog.
void TGridPrintOutput::EnsurePrintInfo() {
    if (PrintInfoIsEmpty(fInfo))
        fInfo = fGrid.On_GetPrinterInfo ? fGrid.On_GetPrinterInfo(fGrid) : DefaultPrinterInfo();
    fInfo = PrintInfoForLayout(fInfo);
}

TTextMeasurer& TGridPrintOutput::Measurer() {
    // Shares the widget's measurer if there is a widget, and otherwise makes one on first need
    // that this object owns. CellPainter follows the same pattern.
    if (fWidget)
        return const_cast<TQtTextMeasurer&>(fWidget->Measurer());
    if (!fOwnMeasurer)
        fOwnMeasurer = std::make_unique<TQtTextMeasurer>();
    return *fOwnMeasurer;
}

TGridCellPainter& TGridPrintOutput::CellPainter() {
    if (fWidget)
        return fWidget->CellPainter();
    if (!fOwnPainter)
        fOwnPainter = std::make_unique<TGridCellPainter>(fGrid);
    return *fOwnPainter;
}

QPicture TGridPrintOutput::RecordSheet(TGridPagePainter& page, const TPrintSheet& sheet, const TPageTable& table,
                                       const TColumnFit& columns) {
    TDrawingCanvas canvas(Measurer());
    page.OutputSheet(canvas, sheet, table, columns, fChoice.Selection);
    QPicture picture;
    QPainter painter(&picture);
    ReplayDrawOps(painter, canvas.Ops());
    // Recording has to end before the picture is handed back, as the painter is still alive at the
    // return.
    painter.end();
    return picture;
}

bool TGridPrintOutput::DefaultChoosePrint(QPrinter& printer, const QString& title, int32_t current_page,
                                          int32_t total_pages, TPrintDialogChoice& choice) {
    QPrintDialog dialog(&printer, fGrid.OwnerForm);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection |
                      QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // The dialog counts pages from 1 and the grid from 0: current page 0 is offered as 1 to 1. An
    // empty table still gets the range 1 to 1.
    dialog.setMinMax(1, std::max(1, total_pages));
    dialog.setFromTo(current_page + 1, current_page + 1);
    dialog.setPrintRange(QAbstractPrintDialog::PageRange);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    switch (dialog.printRange()) {
    case QAbstractPrintDialog::AllPages:
        choice.range = TPrintRange::AllPages;
        break;
    case QAbstractPrintDialog::Selection:
        choice.range = TPrintRange::Selection;
        break;
    // Only a page range fills in from and to. For the other answers they keep the values the
    // caller put in, and cancelling changes nothing in choice.
    default:
        choice.range = TPrintRange::PageNumbers;
        choice.from = dialog.fromPage();
        choice.to = dialog.toPage();
        break;
    }
    return true;
}

void TGridPrintOutput::OfferToPrint() {
    // Cleared first and filled only after a successful print, so any early return leaves the list
    // empty.
    fLastSheets.clear();
    EnsurePrintInfo();
    ApplyPrintInfoToPrinter(fInfo, fPrinter);
    TPageTable table;
    ComputePageSizes(fGrid, fInfo, fChoice, &table);
    const QString before = PrinterIdentity(fPrinter);
    TPrintDialogChoice answer;
    answer.from = answer.to = table.current_page + 1;
    if (!ChoosePrint(fPrinter, ToQString(PrintDialogTitle(table.total_pages)), table.current_page, table.total_pages,
                     answer))
        return;
    if (PrinterIdentity(fPrinter) != before) {
        // Another printer: its paper and margins, and the pages again for them.
        TakePrinterLayout(fPrinter, fInfo);
        fInfo = PrintInfoForLayout(fInfo);
        // The table must be made again before the pages are chosen, because other paper or margins
        // can change their number, and the answer is checked against total_pages below.
        ComputePageSizes(fGrid, fInfo, fChoice, &table);
        if (fGrid.On_SetPrinterInfo)
            fGrid.On_SetPrinterInfo(fGrid, fInfo);
    }
    bool selection_only = false;
    const auto confirm = [this](UnicodeStringView question) { return AreYouSureYouWantTo(fGrid.OwnerForm, question); };
    if (!ChoosePagesToPrint(fChoice, answer.range, answer.from, answer.to, table.total_pages, confirm, selection_only))
        return;
    // Column bounds are inclusive: those of the selection when only that is printed, otherwise 0
    // to the last column.
    const int32_t gauche = selection_only ? fChoice.Selection.Left : 0;
    const int32_t droite = selection_only ? fChoice.Selection.Right : fGrid.ColCount() - 1;
    const TColumnFit columns = FitColumnsToWidth(fGrid, PrintedColumns(fGrid, gauche, droite), fInfo);
    if (!columns.beyond.empty()) {
        TDialogRequest request;
        request.Owner = fGrid.OwnerForm;
        request.Type = TMsgDlgType::Confirmation;
        request.Buttons = mbYes | mbNo;
        request.Text = ColumnsBeyondWidthQuestion(fGrid, columns.beyond);
        if (FormCentredMessageDlg(request) != TModalResult::Yes)
            return;
    }
    const std::vector<TPrintSheet> sheets = SheetsToPrint(table, fChoice, selection_only);
    // All sheets are recorded before the printer gets the first one, so a stop through panic_mode
    // prints nothing. The block also puts the grid back in screen mode before PrintPages runs.
    std::vector<QPicture> pages;
    {
        TOutputScope printing(fGrid, TQBoutput::Printer);
        TGridPagePainter painter(fGrid, CellPainter(), fInfo);
        for (const TPrintSheet& sheet : sheets) {
            pages.push_back(RecordSheet(painter, sheet, table, columns));
            if (panic_mode() > 0)
                return;
        }
    }
    // The dialog may have altered the printer's page layout; the recorded pages were laid out for
    // fInfo, so the printer is set to it again.
    ApplyPrintInfoToPrinter(fInfo, fPrinter);
    UnicodeString error;
    if (!PrintPages(fPrinter, pages, TPagePlacement::Paper, error)) {
        TellUser(fGrid.OwnerForm, error);
        return;
    }
    fLastSheets = sheets;
}

void TGridPrintOutput::PrintPreview() {
    EnsurePrintInfo();
    // The window is made once and reused. Its callback passes changed settings to the printer and
    // to the grid's handler; without the CellHandler line below, HandleCommand would ignore the
    // window's buttons.
    if (!fPreview) {
        fPreview = std::make_unique<TQBFormPrintPreview>(fInfo, [this](const TQBPrinter_rec& info) {
            ApplyPrintInfoToPrinter(info, fPrinter);
            if (fGrid.On_SetPrinterInfo)
                fGrid.On_SetPrinterInfo(fGrid, info);
        });
        fPreview->CellHandler = &fHandler;
    }
    fPreview->PrinterName = PrinterIdentity(fPrinter);
    bool drawn = false;
    {
        TOutputScope previewing(fGrid, TQBoutput::PrintPreview);
        TPageTable table;
        ComputePageSizes(fGrid, fInfo, fChoice, &table);
        QPainter* canvas = fPreview->BeginPage();
        fPreview->PrepareBlankPage();
        const TColumnFit columns = FitColumnsToWidth(fGrid, PrintedColumns(fGrid, 0, fGrid.ColCount() - 1), fInfo);
        TGridPagePainter painter(fGrid, CellPainter(), fInfo);
        // With no list, or a current page past the end, nothing is drawn and the blank page
        // prepared above is shown.
        if (fGrid.CurrentQBList() && table.current_page < table.total_pages) {
            const int32_t p = table.current_page;
            TDrawingCanvas ops(Measurer());
            painter.OutputSheet(ops, TPrintSheet{p, table.FirstRow(p), table.EndRow(p), false}, table, columns,
                                fChoice.Selection);
            ReplayDrawOps(*canvas, ops.Ops());
        }
        // Taken out of the block because the painter ends with it; the window title depends on it.
        drawn = painter.DataCellDrawn();
        fPreview->SaveToAStream();
    }
    fPreview->show();
    fPreview->update();
    fPreview->setWindowTitle(drawn ? fPreview->PrinterAndOrientation() : ToQString(_QBEmptyPrintPreview));
}

void TGridPrintOutput::SaveToClipboard() {
    if (!fGrid.CurrentQBList())
        return;
    // Called before the settings are looked at, so a change the handler makes to the grid's
    // clipboard settings counts for this copy.
    if (fGrid.On_SaveToClipboard)
        fGrid.On_SaveToClipboard(fGrid, fGrid.clipboard_settings);
    const TQBClipboardSettings& settings = fGrid.clipboard_settings;
    UnicodeString text;
    if (settings.ClipboardInclude_Text())
        text = ClipboardText(ClipboardLines(fGrid, settings));
    QImage image;
    if (settings.ClipboardInclude_Image()) {
        // The picture's height before anything is drawn: a huge selection goes as text only.
        const TGridRect& sel = fGrid.Selection();
        int64_t height = 0;
        // Sums row heights plus grid lines, 21 for a row of 20 with a line of 1, and stops once
        // the limit is passed, so a huge selection isn't added up to its end.
        for (int32_t r = std::max(0, sel.Top); r <= std::min(sel.Bottom, fGrid.RowCount() - 1) && height <= kMaxPictureSide; ++r)
            height += fGrid.RowHeights(r) + fGrid.GridLineWidth;
        if (height <= kMaxPictureSide) {
            TDrawingCanvas canvas(Measurer());
            const TPixelRect size = ClipboardPicture(fGrid, CellPainter(), settings, canvas);
            // The width is known only after the picture has been composed, so both sides are
            // tested here. If one is too large the image stays null and the text goes alone.
            if (!size.Empty() && size.Width() <= kMaxPictureSide && size.Height() <= kMaxPictureSide) {
                image = QImage(size.Width(), size.Height(), QImage::Format_RGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                ReplayDrawOps(painter, canvas.Ops());
                painter.end();
            }
        }
    }
    fGrid.Refresh();
    // With neither text nor picture the clipboard keeps what it held.
    if (text.empty() && image.isNull())
        return;
    CopyTextAndImageToClipboard(fGrid.OwnerForm, text, image);
}

} // namespace phrasel
