// Printing recorded pages to PDF, and the clipboard's text and picture.

#include "ui/print_output.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QFont>
#include <QPainter>
#include <QPrinter>

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "tests/support/temp_home.h"
#include "ui/clipboard_text.h"
#include "tests/ui/print_test_support.h"

namespace phrasel {
namespace {

using testing_support::PdfPageCount;
using testing_support::SlurpFile;
using testing_support::TTempFolder;

// Records a white 300 x 100 rectangle with the text on top. The fill gives the picture its extent,
// whatever the length of the text, and the picture-to-image test below relies on exactly that
// size.
QPicture PageWithText(const QString& text) {
    QPicture page;
    QPainter painter(&page);
    painter.fillRect(0, 0, 300, 100, Qt::white);
    painter.drawText(QPoint(10, 40), text);
    // Recording has to be finished before the page is returned, because the painter's own
    // destructor runs only after the return value has been formed.
    painter.end();
    return page;
}

TEST(PrintOutputTest, EachPageBecomesOneSheetOfThePdf) {
    TTempFolder folder;
    const std::string file = (folder.Path() / "pages.pdf").string();
    // HighResolution starts the printer at a much finer resolution than a screen's, so the
    // resolution check at the end sees the change made by PrintPages.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    UnicodeString error;
    ASSERT_TRUE(PrintPages(printer, {PageWithText("one"), PageWithText("two"), PageWithText("three")},
                           TPagePlacement::Natural, error))
        << UnicodeToUTF8(error);
    EXPECT_EQ(PdfPageCount(SlurpFile(file)), 3);
    // The printer now counts in layout pixels, so text measured on screen fits on paper.
    EXPECT_EQ(printer.resolution(), LayoutPixelsPerInch());
}

TEST(PrintOutputTest, AnImageIsPrintedOnOneSheetAndNothingPrintsNoSheet) {
    TTempFolder folder;
    const std::string file = (folder.Path() / "image.pdf").string();
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::blue);
    UnicodeString error;
    ASSERT_TRUE(PrintImage(printer, image, TPagePlacement::Fit, error));
    EXPECT_EQ(PdfPageCount(SlurpFile(file)), 1);

    const std::string none = (folder.Path() / "none.pdf").string();
    // The same printer gets a new file name, otherwise the check below would find the PDF of the
    // image just printed.
    printer.setOutputFileName(QString::fromStdString(none));
    // An empty list of pages counts as success, yet no file is created for it.
    EXPECT_TRUE(PrintPages(printer, {}, TPagePlacement::Natural, error));
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(PrintOutputTest, AFileThatCannotBeWrittenIsReportedNotPrinted) {
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/x/pages.pdf"));
    UnicodeString error;
    // Qt warns that the painter could not begin; that is the case under test.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const bool printed = PrintPicture(printer, PageWithText("one"), TPagePlacement::Natural, error);
    // The handler is global to the process, so it is put back before the expectations; a failing
    // one then cannot leave later tests without Qt's messages.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(printed);
    // The message has to contain the path, so that it tells which file could not be written.
    EXPECT_NE(error.find(u"/nonexistent-folder/x/pages.pdf"), UnicodeString::npos);
}

TEST(PrintOutputTest, APrinterWithPaperKeepsItsPaper) {
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Letter differs from the A4 fallback, so replacing the paper by mistake would show in the
    // page size id.
    printer.setPageSize(QPageSize(QPageSize::Letter));
    // False means that the paper was usable and no fallback took place.
    EXPECT_FALSE(FallBackToA4WhenUnusable(printer));
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
}

TEST(PrintOutputTest, NoLayoutOrAPaperHeightOfZeroIsNotUsablePaper) {
    EXPECT_FALSE(PaperIsUsable(QPageLayout()));
    // Only the height is zero here: a valid width of 210 mm does not make the paper usable.
    const QPageLayout no_height(QPageSize(QSizeF(210, 0), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF());
    EXPECT_FALSE(PaperIsUsable(no_height));
    // Neither landscape nor a size other than A4, nor margins of 10, make a layout unusable.
    const QPageLayout a5(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10));
    EXPECT_TRUE(PaperIsUsable(a5));
}

TEST(PrintOutputTest, ALongTextRunsOnOverSeveralSheets) {
    TTempFolder folder;
    const std::string file = (folder.Path() / "text.pdf").string();
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("line %1 of the notes\n").arg(i);
    UnicodeString error;
    ASSERT_TRUE(PrintText(printer, QStringLiteral("Notes"), text, QFont(QStringLiteral("DejaVu Sans"), 10), error));
    // At about 60 lines a sheet, 300 lines need about 5 sheets; the range 4 to 8 leaves room for
    // differences in font metrics.
    const int pages = PdfPageCount(SlurpFile(file));
    // About 60 lines of 10 points fit an A4 page.
    EXPECT_GE(pages, 4);
    EXPECT_LE(pages, 8);
}

TEST(ClipboardPictureTest, TextAndPngTravelTogether) {
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The tab and the CR LF must come back unchanged, as the text comparison below checks.
    ASSERT_TRUE(CopyTextAndImageToClipboard(nullptr, u"a\tb\r\n", image));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("a\tb\r\n"));
    // Decodes the raw image/png bytes instead of asking for the clipboard's image, so the test
    // proves that this very format is offered. PNG is lossless, so the red can be compared
    // exactly.
    const QImage back = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
    ASSERT_EQ(back.size(), QSize(30, 20));
    EXPECT_EQ(back.pixel(5, 5), qRgb(255, 0, 0));

    // Text only: no picture is left behind from the copy before.
    ASSERT_TRUE(CopyTextAndImageToClipboard(nullptr, u"only text", QImage()));
    // The data is fetched again because the clipboard owns it, and the pointer from before the
    // second copy may no longer be valid.
    data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), QStringLiteral("only text"));
    EXPECT_FALSE(data->hasImage());
}

TEST(ClipboardPictureTest, APictureBecomesAnImageOfItsExtent) {
    const QImage image = ImageOfPicture(PageWithText("x"));
    EXPECT_EQ(image.size(), QSize(300, 100));
    // (299, 99) is the last pixel of the 300 x 100 image, far from the text at (10, 40), so white
    // there shows that the fill reaches the corner.
    EXPECT_EQ(image.pixel(299, 99), qRgb(255, 255, 255));
}

} // namespace
} // namespace phrasel
