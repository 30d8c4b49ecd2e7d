#pragma once
// The Qt side of the output helpers: the clipboard attempt SetClipboardTextWithRetries makes, and
// the image copies of the word cloud's copy and print.

#include <QImage>
#include <QPicture>
#include <QRect>

#include "grid/output_helpers.h"

class QPainter;

namespace phrasel {

// Puts text on the system clipboard and reads it back; false when it did not take.
bool SetQtClipboardText(UnicodeStringView text);
// SetClipboardTextWithRetries over the system clipboard; a failure is reported to the user.
bool CopyTextToClipboard(TTMSStylableForm* owner, UnicodeStringView text);
// Puts text (when not empty) and a picture (when not null; as an image and as PNG bytes) on the
// system clipboard in one go and reads the text back; false when it did not take.
bool SetQtClipboardTextAndImage(UnicodeStringView text, const QImage& image);
// SetClipboardTextWithRetries over SetQtClipboardTextAndImage; a failure is reported to the user.
bool CopyTextAndImageToClipboard(TTMSStylableForm* owner, UnicodeStringView text, const QImage& image);
// A picture as an image of its extent from (0, 0) on white, for the clipboard.
QImage ImageOfPicture(const QPicture& picture);

// A picture of the image's size holding the image drawn at (0, 0).
QPicture MetafileOfImage(const QImage& image);
// The area of source from (x, y), width by height, as a straight pixel copy.
QImage CopyCanvasAreaToBitmap(int x, int y, int width, const QImage& source, int height);
// Draws bitmap from its top-left corner at rect, with rect's width and height.
void DrawBitmapAt(const QRect& rect, const QImage& bitmap, QPainter& painter);

} // namespace phrasel
