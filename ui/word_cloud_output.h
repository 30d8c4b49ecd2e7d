#pragma once
// The word cloud's picture to the clipboard and to a printer.

#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace phrasel {

class TTMSStylableForm;

// Puts the picture on the clipboard; a failure is reported to the user. True when it took.
bool CopyWordCloudPicture(TTMSStylableForm* owner, const QImage& picture);
// Prints the picture on one page, as large as the page's printable area allows; an A4 page when
// the printer names no paper. A failure is reported to the user. True when the page was printed.
bool PrintWordCloudPicture(TTMSStylableForm* owner, const QImage& picture, const QString& title);
// Where the picture goes on a page: scaled to fit the area, its proportions kept, centred.
QRect PictureRectOnPage(const QSize& picture, const QRect& page_area);

} // namespace phrasel
