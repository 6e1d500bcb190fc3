#include "resources/ToolBarImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace resources {
namespace {

// Colours of the 16-colour palette.
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);
const QColor kMaroon(128, 0, 0);

void DrawPlay(QPainter& p) {
    p.setPen(kBlack);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(12, 8), QPoint(4, 14)}));
}

void DrawPause(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.fillRect(QRect(4, 3, 3, 10), kNavy);
    p.fillRect(QRect(9, 3, 3, 10), kNavy);
}

void DrawStop(QPainter& p) {
    p.setPen(kBlack);
    p.setBrush(kNavy);
    p.drawRect(QRect(3, 3, 9, 9));
}

void DrawNextSlide(QPainter& p) {
    p.setPen(kBlack);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygon({QPoint(1, 3), QPoint(7, 8), QPoint(1, 13)}));
    p.drawPolygon(QPolygon({QPoint(8, 3), QPoint(14, 8), QPoint(8, 13)}));
}

void DrawCross(QPainter& p) {
    QPen pen(kRed);
    pen.setWidth(3);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    p.drawLine(QPoint(4, 4), QPoint(11, 11));
    p.drawLine(QPoint(11, 4), QPoint(4, 11));
    p.setPen(kMaroon);
    p.drawPoint(QPoint(7, 7));
}

}   // namespace

QImage LoadToolBarBitmap() {
    QImage strip(kToolBarImageWidth * kToolBarImageCount, kToolBarImageHeight, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    // Crisp pixels: these are small palette images, not scalable art.
    p.setRenderHint(QPainter::Antialiasing, false);
    void (*const painters[kToolBarImageCount])(QPainter&) = {DrawPlay, DrawPause, DrawStop, DrawNextSlide, DrawCross};
    for (int i = 0; i < kToolBarImageCount; ++i) {
        p.save();
        p.translate(i * kToolBarImageWidth, 0);
        p.setClipRect(QRect(0, 0, kToolBarImageWidth, kToolBarImageHeight));
        painters[i](p);
        p.restore();
    }
    return strip;
}

QImage ToolBarImageAt(int index) {
    if (index < 0 || index >= kToolBarImageCount) return {};
    return LoadToolBarBitmap().copy(index * kToolBarImageWidth, 0, kToolBarImageWidth, kToolBarImageHeight);
}

}   // namespace resources
