/*
 * Prints recorded pages, an image or plain text on a QPrinter. Pages and images go through RunJob,
 * which settles paper and resolution, opens one painter for the job and calls back once per sheet
 * with the printable area to draw in. Text takes another path: a QTextDocument breaks it into
 * sheets itself, both for direct printing and for the preview. Where a job can fail, the result is
 * false with a message naming the printer or the output file.
 */
#include "ui/print_output.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>

#include "platform/messages.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

// Who the job was for: the printer's name, or the file it prints to.
UnicodeString PrinterName(const QPrinter& printer) {
    if (!printer.outputFileName().isEmpty())
        return FromQString(printer.outputFileName());
    return FromQString(printer.printerName());
}

// The extent a page covers from (0, 0).
QSize PageExtent(const QPicture& page) {
    // QRect::right() is the last pixel inside, so 1 is added: a drawing from x = 10, 90 wide, has
    // right 99 and extent 100. The blank strip before the drawing counts, as pages are drawn from
    // their (0, 0).
    const QRect bounds = page.boundingRect();
    return QSize(std::max(0, bounds.right() + 1), std::max(0, bounds.bottom() + 1));
}

// The smaller of the two ratios, so neither side overflows. An extent of 1000 x 500 in an area of
// 500 x 500 gives 0.5; 200 x 100 gives 2.5 for Fit but 1.0 for Natural. An empty extent would
// divide by zero and gets 1.
double ScaleFor(const QSize& extent, const QRect& area, TPagePlacement placement) {
    if (extent.isEmpty())
        return 1.0;
    const double s = std::min(static_cast<double>(area.width()) / extent.width(),
                              static_cast<double>(area.height()) / extent.height());
    return placement == TPagePlacement::Natural ? std::min(1.0, s) : s;
}

// Calls draw(painter, index, area) for each sheet. error is written only when the result is false;
// with a count of 0 the printer is not touched.
template <typename DrawPage>
bool RunJob(QPrinter& printer, int count, DrawPage draw, UnicodeString& error) {
    if (count == 0)
        return true;
    // Paper and resolution must be settled before the painter begins, and the printable area below
    // is measured from both.
    FallBackToA4WhenUnusable(printer);
    UseLayoutResolution(printer);
    QPainter painter;
    if (!painter.begin(&printer)) {
        error = Format(_QBCannotPrintOnX, {PrinterName(printer), _QBPrintJobDidNotStart});
        return false;
    }
    const QRect area = PrintableLayoutRect(printer);
    for (int i = 0; i < count; ++i) {
        // begin() has already opened the first sheet, so three pages need two newPage() calls.
        // When one fails, the loop ends and the printer's state decides the result.
        if (i > 0 && !printer.newPage())
            break;
        // Keeps one page's clip, shift and scale from carrying over to the next.
        painter.save();
        painter.setClipRect(area);
        draw(painter, i, area);
        painter.restore();
    }
    painter.end();
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted) {
        printer.abort();
        error = Format(_QBCannotPrintOnX, {PrinterName(printer), _QBPrinterReportedError});
        return false;
    }
    return true;
}

} // namespace

int LayoutPixelsPerInch() {
    // An empty picture reports the same resolution as the recorded pages.
    const QPicture probe;
    return std::max(1, probe.logicalDpiY());
}

bool PaperIsUsable(const QPageLayout& layout) {
    if (!layout.isValid())
        return false;
    const QSizeF paper = layout.fullRect(QPageLayout::Millimeter).size();
    return paper.width() > 0 && paper.height() > 0;
}

bool FallBackToA4WhenUnusable(QPrinter& printer) {
    if (PaperIsUsable(printer.pageLayout()))
        return false;
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                      QPageLayout::Millimeter));
    return true;
}

void UseLayoutResolution(QPrinter& printer) {
    if (printer.resolution() != LayoutPixelsPerInch())
        printer.setResolution(LayoutPixelsPerInch());
}

QRect PrintableLayoutRect(const QPrinter& printer) {
    const QRectF r = printer.pageRect(QPrinter::DevicePixel);
    // Fractions are dropped, so 700.9 becomes 700 and stays within the paper. The minimum of 1
    // keeps ScaleFor from returning 0 for a page with an extent.
    return QRect(0, 0, std::max(1, static_cast<int>(r.width())), std::max(1, static_cast<int>(r.height())));
}

bool PrintPages(QPrinter& printer, const std::vector<QPicture>& pages, TPagePlacement placement,
                UnicodeString& error) {
    return RunJob(
        printer, static_cast<int>(pages.size()),
        [&](QPainter& painter, int i, const QRect& area) {
            const QPicture& page = pages[static_cast<std::size_t>(i)];
            if (placement == TPagePlacement::Paper) {
                // The painter's origin is the printable area's corner. With margins of 75 pixels,
                // this shift puts the page's point (75, 75) there and its (0, 0) on the paper's
                // corner. The clip was set before the shift and stays on the printable area.
                painter.translate(-printer.pageRect(QPrinter::DevicePixel).topLeft());
                painter.drawPicture(0, 0, page);
                return;
            }
            const double s = ScaleFor(PageExtent(page), area, placement);
            painter.translate(area.topLeft());
            painter.scale(s, s);
            painter.drawPicture(0, 0, page);
        },
        error);
}

bool PrintPicture(QPrinter& printer, const QPicture& page, TPagePlacement placement, UnicodeString& error) {
    return PrintPages(printer, std::vector<QPicture>{page}, placement, error);
}

bool PrintImage(QPrinter& printer, const QImage& image, TPagePlacement placement, UnicodeString& error) {
    return RunJob(
        printer, image.isNull() ? 0 : 1,
        [&](QPainter& painter, int, const QRect& area) {
            const double s = ScaleFor(image.size(), area, placement);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            // The target is in fractions of a pixel: an image 101 wide at scale 0.5 takes 50.5.
            painter.drawImage(QRectF(area.left(), area.top(), image.width() * s, image.height() * s), image);
        },
        error);
}

namespace {

void LayOutText(QTextDocument& document, const QString& title, const QString& text, const QFont& font) {
    document.setDefaultFont(font);
    document.setPlainText(text);
    document.setMetaInformation(QTextDocument::DocumentTitle, title);
}

} // namespace

bool PrintText(QPrinter& printer, const QString& title, const QString& text, const QFont& font, UnicodeString& error) {
    FallBackToA4WhenUnusable(printer);
    printer.setDocName(title);
    QTextDocument document;
    LayOutText(document, title, text, font);
    document.print(&printer);
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted) {
        error = Format(_QBCannotPrintOnX, {PrinterName(printer), _QBPrinterReportedError});
        return false;
    }
    return true;
}

void PrintTextWithPreview(QWidget* owner, const QString& title, const QString& text, const QFont& font) {
    QPrinter printer;
    FallBackToA4WhenUnusable(printer);
    printer.setDocName(title);
    QPrintPreviewDialog preview(&printer, owner);
    preview.setWindowTitle(title);
    QTextDocument document;
    LayOutText(document, title, text, font);
    // The handler holds document by reference. That works because exec() returns only when the
    // dialog is closed, while document still exists.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&document](QPrinter* p) { document.print(p); });
    preview.exec();
}

} // namespace phrasel
