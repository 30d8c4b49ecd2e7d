// The print preview over the first page of a concordance of the sample corpus.

#include "ui/screenshots/print_screenshots.h"

#include <QComboBox>
#include <QTabWidget>

#include <cstdio>

#include "platform/settings_records.h"
#include "ui/grid_print_output.h"
#include "ui/grid_widget.h"
#include "ui/print_preview.h"
#include "ui/screenshots/sample_concordance.h"

namespace phrasel {

// One preview form serves all three pictures, each built on the state the one before left: first
// the page at the shared zoom, then zoomed and dragged, then the second tab. A picture that fails
// doesn't stop the later ones.
bool RenderPrintPreview(const std::filesystem::path& corpus, const std::filesystem::path& out,
                        const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    const std::unique_ptr<TSampleConcordance> sample = MakeSampleConcordance(corpus, u"time");
    if (!sample || sample->document->ConcordanceList().Count() == 0) {
        std::fprintf(stderr, "phrasel-screenshots: no concordance for the print preview\n");
        return false;
    }
    T_WholePhraselHolder& document = *sample->document;

    TQBAdvStringGrid grid;
    grid.MatchGridToListType(kConcordanceListType, document.ConcordanceList().BaseGridKind, &document.ConcordanceList());
    TGridWidget widget(grid);
    widget.resize(1100, 520);
    grid.RecomputeRowHeights();
    grid.SetColWidth(1, 520);
    grid.SelectACell(1, grid.FixedRows());
    widget.GridChanged();
    // The handler starts from the default printer settings and changes just the header, so the
    // rest of the page keeps its defaults.
    grid.On_GetPrinterInfo = [](TQBAdvStringGrid&) {
        TQBPrinter_rec info = DefaultPrinterInfo();
        info.Setheader_shown(true);
        info.Setheader_text(u"Concordance of \"time\"");
        return info;
    };
    TGridPrintOutput output(grid, &widget);
    // With PDF as the output format the QPrinter needs no printer installed on the machine.
    output.Printer().setOutputFormat(QPrinter::PdfFormat);
    output.Printer().setOutputFileName(QStringLiteral("concordance.pdf"));
    // The zoom is set through the class, before PrintPreview, since there is no form yet to set it
    // on.
    TQBFormPrintPreview::SetSharedZoom(80);
    output.PrintPreview();
    TQBFormPrintPreview* form = output.PreviewForm();
    form->resize(760, 1000);
    bool ok = save(*form, out, "print-preview");
    form->ZoomList()->setCurrentIndex(form->ZoomList()->findText(QStringLiteral("150%")));
    // Dragging from (400, 400) to (300, 300) moves 100 pixels left and up, so the zoomed picture
    // isn't of the page's corner.
    form->PressAt(QPoint(400, 400));
    form->DragTo(QPoint(300, 300));
    ok = save(*form, out, "print-preview-zoomed") && ok;
    // The save function that the program passes in hides the widget once it is written, so the
    // form is shown again before its tab is switched.
    form->show();
    form->Pages()->setCurrentIndex(1);
    ok = save(*form, out, "print-preview-header-footer") && ok;
    form->Pages()->setCurrentIndex(0);
    return ok;
}

} // namespace phrasel
