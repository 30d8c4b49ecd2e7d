#pragma once
// The word cloud's picture to the clipboard and to a printer, through the program's clipboard and
// printing helpers (ui/clipboard_text.h, ui/print_output.h).

#include <QImage>
#include <QString>

class QPrinter;

namespace phrasel {

class TTMSStylableForm;

// Puts the picture on the clipboard (as an image and as PNG); a failure is reported to the user.
// True when it took.
bool CopyWordCloudPicture(TTMSStylableForm* owner, const QImage& picture);
// Prints the picture on one page of the default printer, fitted to the printable area with its
// proportions kept (on A4 when the printer names no usable paper). No printer, or a job that fails,
// is reported to the user. True when the page was printed.
bool PrintWordCloudPicture(TTMSStylableForm* owner, const QImage& picture, const QString& title);
// The same on a given printer (or PDF file).
bool PrintWordCloudPictureOn(TTMSStylableForm* owner, QPrinter& printer, const QImage& picture);

} // namespace phrasel
