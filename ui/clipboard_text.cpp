/*
 * Tries to put text, alone or with an image, on the system clipboard, and converts and copies
 * images for callers. The two Copy functions pass an attempt as a callable to
 * SetClipboardTextWithRetries; each attempt counts as done when the text read back equals the text
 * set. If the retrying call returns false, its error text goes to a message dialog and the caller
 * gets false.
 */
#include "ui/clipboard_text.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <memory>

#include "platform/dialogs.h"
#include "ui/qt_strings.h"

namespace phrasel {

bool SetQtClipboardText(UnicodeStringView text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    const QString q = ToQString(text);
    clipboard->setText(q);
    return clipboard->text() == q;
}

namespace {

bool ReportClipboardFailure(TTMSStylableForm* owner, const UnicodeString& error) {
    TDialogRequest request;
    request.Owner = owner;
    request.Type = TMsgDlgType::Error;
    request.Text = error;
    FormCentredMessageDlg(request);
    return false;
}

} // namespace

bool CopyTextToClipboard(TTMSStylableForm* owner, UnicodeStringView text) {
    UnicodeString error;
    if (SetClipboardTextWithRetries(SetQtClipboardText, text, error))
        return true;
    return ReportClipboardFailure(owner, error);
}

bool SetQtClipboardTextAndImage(UnicodeStringView text, const QImage& image) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    auto data = std::make_unique<QMimeData>();
    const QString q = ToQString(text);
    // With empty text nothing is set, and the empty string read back still equals q, so a copy of
    // the image alone can succeed.
    if (!q.isEmpty())
        data->setText(q);
    if (!image.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        data->setData(QStringLiteral("image/png"), png);
        data->setImageData(image);
    }
    // The clipboard takes ownership of the data, hence release().
    clipboard->setMimeData(data.release());
    return clipboard->text() == q;
}

bool CopyTextAndImageToClipboard(TTMSStylableForm* owner, UnicodeStringView text, const QImage& image) {
    UnicodeString error;
    const auto set = [&image](UnicodeStringView t) { return SetQtClipboardTextAndImage(t, image); };
    if (SetClipboardTextWithRetries(set, text, error))
        return true;
    return ReportClipboardFailure(owner, error);
}

QImage ImageOfPicture(const QPicture& picture) {
    const QRect bounds = picture.boundingRect();
    // right() and bottom() are the last pixels inside, so a picture reaching x = 49 needs width
    // 50. The minimum of 1 avoids a null image.
    const QSize size(std::max(1, bounds.right() + 1), std::max(1, bounds.bottom() + 1));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPicture(0, 0, picture);
    painter.end();
    return image;
}

QPicture MetafileOfImage(const QImage& image) {
    QPicture picture;
    QPainter painter(&picture);
    painter.drawImage(0, 0, image);
    painter.end();
    return picture;
}

QImage CopyCanvasAreaToBitmap(int x, int y, int width, const QImage& source, int height) {
    return source.copy(x, y, width, height);
}

void DrawBitmapAt(const QRect& rect, const QImage& bitmap, QPainter& painter) {
    // Source and target have the same size, so the bitmap is cropped, not scaled.
    painter.drawImage(rect.topLeft(), bitmap, QRect(0, 0, rect.width(), rect.height()));
}

} // namespace phrasel
