#include "ui/word_cloud_output.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/dialogs.h"
#include "platform/messages.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

void ReportError(TTMSStylableForm* owner, UnicodeStringView text) {
    TDialogRequest request;
    request.Owner = owner;
    request.Type = TMsgDlgType::Error;
    request.Text = UnicodeString(text);
    FormCentredMessageDlg(request);
}

} // namespace

bool CopyWordCloudPicture(TTMSStylableForm* owner, const QImage& picture) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || picture.isNull()) {
        ReportError(owner, _QBCannotSetClipboard);
        return false;
    }
    clipboard->setImage(picture);
    return true;
}

QRect PictureRectOnPage(const QSize& picture, const QRect& page_area) {
    if (picture.isEmpty() || page_area.isEmpty())
        return {};
    const QSize scaled = picture.scaled(page_area.size(), Qt::KeepAspectRatio);
    return QRect(page_area.left() + (page_area.width() - scaled.width()) / 2,
                 page_area.top() + (page_area.height() - scaled.height()) / 2, scaled.width(), scaled.height());
}

bool PrintWordCloudPicture(TTMSStylableForm* owner, const QImage& picture, const QString& title) {
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        ReportError(owner, _QBNoPrinterInstalled);
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    // A printer that names no paper (or a paper of no size) prints on A4.
    if (printer.pageLayout().fullRect(QPageLayout::Point).isEmpty())
        printer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter;
    if (!painter.begin(&printer)) {
        ReportError(owner, Format(_QBCannotPrintX, {FromQString(title)}));
        return false;
    }
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    painter.drawImage(PictureRectOnPage(picture.size(), QRect(QPoint(0, 0), page.size())), picture);
    if (!painter.end()) {
        printer.abort();
        ReportError(owner, Format(_QBCannotPrintX, {FromQString(title)}));
        return false;
    }
    return true;
}

} // namespace phrasel
