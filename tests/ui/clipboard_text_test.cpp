// The Qt side of the output helpers: text through the system clipboard, and the image copies.

#include "ui/clipboard_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

namespace phrasel {
namespace {

TEST(QtClipboardTest, TextReachesTheClipboard) {
    ASSERT_TRUE(CopyTextToClipboard(nullptr, u"w1\tw2\r\n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("w1\tw2\r\n"));
}

TEST(ImageHelpersTest, AreasAreCopiedPixelForPixelAndDrawnAtTheirPlace) {
    QImage source(20, 10, QImage::Format_RGB32);
    source.fill(Qt::white);
    source.setPixel(5, 3, qRgb(255, 0, 0));
    const QImage area = CopyCanvasAreaToBitmap(4, 2, 6, source, 5);
    ASSERT_EQ(area.size(), QSize(6, 5));
    EXPECT_EQ(area.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(area.pixel(0, 0), qRgb(255, 255, 255));

    QImage target(30, 30, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        QPainter painter(&target);
        DrawBitmapAt(QRect(10, 10, 3, 3), area, painter);
    }
    EXPECT_EQ(target.pixel(11, 11), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(13, 13), qRgb(0, 0, 0)); // outside the rectangle's width and height
    EXPECT_EQ(MetafileOfImage(area).boundingRect().size(), QSize(6, 5));
}

} // namespace
} // namespace phrasel
