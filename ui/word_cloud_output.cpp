/*
 * Hands a finished word-cloud image to the clipboard or to a printer and tells the caller whether
 * it worked. The default-printer path first makes sure that some printer is installed, then joins
 * the path that takes a printer from the caller. There the print helper fits the image to the
 * page, and its error text goes into a message box centred on the owner form.
 */
#include "ui/word_cloud_output.h"

#include <QPrinter>
#include <QPrinterInfo>

#include "platform/dialogs.h"
#include "platform/messages.h"
#include "ui/clipboard_text.h"
#include "ui/print_output.h"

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
    return CopyTextAndImageToClipboard(owner, u"", picture);
}

bool PrintWordCloudPictureOn(TTMSStylableForm* owner, QPrinter& printer, const QImage& picture) {
    UnicodeString error;
    if (PrintImage(printer, picture, TPagePlacement::Fit, error))
        return true;
    ReportError(owner, error);
    return false;
}

bool PrintWordCloudPicture(TTMSStylableForm* owner, const QImage& picture, const QString& title) {
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        ReportError(owner, _QBNoPrinterInstalled);
        return false;
    }
    QPrinter printer;
    // The job takes its name when painting begins, so the name is set before the print call.
    printer.setDocName(title);
    return PrintWordCloudPictureOn(owner, printer, picture);
}

} // namespace phrasel
