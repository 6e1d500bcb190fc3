#include "resources/WizardArt.h"

#include "resources/Resources.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace resources {
namespace {

const QColor kDeepBlue(16, 46, 96);
const QColor kTeal(22, 120, 140);
const QColor kAmber(244, 176, 52);
const QColor kScreen(250, 250, 246);
const QColor kFilm(28, 28, 34);

// A slide standing on a projection screen: frame, title bar, three bullet lines.
void DrawSlide(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(200, 200, 200), r.width() / 60.0));
    p.setBrush(kScreen);
    p.drawRect(r);
    const qreal m = r.width() / 10.0;
    p.setPen(Qt::NoPen);
    p.setBrush(kTeal);
    p.drawRect(QRectF(r.left() + m, r.top() + m, r.width() - 2 * m, r.height() / 6.0));
    p.setBrush(QColor(120, 130, 150));
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + m + r.height() / 6.0 + m * 0.8 + i * r.height() / 7.0;
        p.drawEllipse(QPointF(r.left() + m * 1.2, y + r.height() / 40.0), r.height() / 40.0, r.height() / 40.0);
        p.drawRect(QRectF(r.left() + m * 1.8, y, (r.width() - 3 * m) * (i == 2 ? 0.6 : 1.0), r.height() / 20.0));
    }
}

// A strip of film frames with sprocket holes, running from top to bottom.
void DrawFilmStrip(QPainter& p, const QRectF& r, int frames) {
    p.setPen(Qt::NoPen);
    p.setBrush(kFilm);
    p.drawRect(r);
    const qreal hole = r.width() / 10.0;
    p.setBrush(QColor(230, 230, 230));
    for (qreal y = r.top() + hole; y < r.bottom() - hole; y += hole * 2.2) {
        p.drawRect(QRectF(r.left() + hole * 0.5, y, hole, hole * 1.2));
        p.drawRect(QRectF(r.right() - hole * 1.5, y, hole, hole * 1.2));
    }
    const qreal frameHeight = r.height() / frames;
    for (int i = 0; i < frames; ++i) {
        QRectF f(r.left() + hole * 2.2, r.top() + i * frameHeight + hole * 0.4, r.width() - hole * 4.4,
                 frameHeight - hole * 0.8);
        QLinearGradient g(f.topLeft(), f.bottomRight());
        g.setColorAt(0, kTeal.lighter(100 + 20 * i));
        g.setColorAt(1, kDeepBlue.lighter(110 + 15 * i));
        p.setBrush(g);
        p.drawRect(f);
    }
}

QImage Watermark() {
    QImage image(kWatermarkWidth, kWatermarkHeight, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF band(0, 0, kWatermarkBandWidth, kWatermarkHeight);
    QLinearGradient g(band.topLeft(), band.bottomLeft());
    g.setColorAt(0, kDeepBlue);
    g.setColorAt(1, kTeal);
    p.fillRect(band, g);
    // Light rays from the lamp towards the slide.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawPolygon(QPolygonF({QPointF(82, 296), QPointF(22, 120), QPointF(142, 120)}));
    DrawSlide(p, QRectF(22, 30, 120, 90));
    DrawFilmStrip(p, QRectF(52, 150, 60, 130), 3);
    // The lamp.
    p.setBrush(kAmber);
    p.drawEllipse(QPointF(82, 292), 10, 10);
    // A thin edge between the band and the text area.
    p.fillRect(QRectF(kWatermarkBandWidth, 0, 3, kWatermarkHeight), kAmber);
    return image;
}

QImage HeaderBitmap() {
    QImage image(kHeaderBitmapSize, kHeaderBitmapSize, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawSlide(p, QRectF(2, 4, 34, 26));
    DrawFilmStrip(p, QRectF(28, 18, 19, 29), 2);
    return image;
}

QImage ResultIcon() {
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawFilmStrip(p, QRectF(3, 2, 20, 28), 2);
    QPen tick(QColor(20, 150, 60), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(13, 19), QPointF(19, 26), QPointF(29, 10)}));
    return image;
}

QImage CaptureModeIcon() {
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawSlide(p, QRectF(2, 3, 24, 19));
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawPolygon(QPolygonF({QPointF(16, 20), QPointF(24, 20), QPointF(24, 15), QPointF(31, 23), QPointF(24, 31),
                             QPointF(24, 26), QPointF(16, 26)}));
    return image;
}

}   // namespace

QImage LoadBitmap(int id) {
    if (id == IDB_WATERMARK) return Watermark();
    if (id == IDB_HEADER) return HeaderBitmap();
    return {};
}

QImage LoadIcon(int id) {
    if (id == IDI_RESULT) return ResultIcon();
    if (id == IDI_CAPTURE_MODE) return CaptureModeIcon();
    return {};
}

}   // namespace resources
