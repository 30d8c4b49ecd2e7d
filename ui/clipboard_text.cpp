#include "ui/clipboard_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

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

bool CopyTextToClipboard(TTMSStylableForm* owner, UnicodeStringView text) {
    UnicodeString error;
    if (SetClipboardTextWithRetries(SetQtClipboardText, text, error))
        return true;
    TDialogRequest request;
    request.Owner = owner;
    request.Type = TMsgDlgType::Error;
    request.Text = error;
    FormCentredMessageDlg(request);
    return false;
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
    painter.drawImage(rect.topLeft(), bitmap, QRect(0, 0, rect.width(), rect.height()));
}

} // namespace phrasel
