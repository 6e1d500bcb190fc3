#include "controls/BusyBlockPainter.h"

#include "controls/BusyBlockGeometry.h"

#include <QImage>
#include <QPainter>

namespace controls {
namespace {

QRect ToQRect(const platform::RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Blocks lit up to the fraction g = numerator / denominator * blocks. A range or step count of
// zero width lights nothing instead of dividing by zero.
void ShadeByFraction(BlockShading& shading, double numerator, double denominator, const BusyBarFrame& frame) {
    if (denominator == 0) return;
    const double g = numerator / denominator * frame.nBlockCount;
    const int h = IntegerPart(g);
    shading.nLit = h;
    const int p = IntegerPart((g - h) * frame.dBlockWidth);
    if (p != 0) {
        shading.nPartialBlock = h;
        shading.nPartialWidth = p;
    }
}

// A rectangle as the window system draws it with a one-pixel pen and a solid brush: the outline
// on the pixels from left to right - 1 and top to bottom - 1, the inside filled.
void DrawOutlinedRect(QPainter& painter, const platform::RECT& r, const QColor& edge, const QColor& fill) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    painter.fillRect(ToQRect(r), edge);
    const platform::RECT inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (inside.right > inside.left && inside.bottom > inside.top) painter.fillRect(ToQRect(inside), fill);
}

}   // namespace

BlockShading ShadingFor(const BusyBarFrame& frame) {
    BlockShading shading;
    if (frame.nDisplayMode & kBusyMode) {
        if (frame.nFillStyle == kFillSingleBlock) shading.nSingleLit = frame.nPosition;
        else if (frame.nFillStyle == kFillRow) ShadeByFraction(shading, frame.nPosition, frame.nTotalSteps, frame);
        else shading.bDraw = false;
    } else if (frame.nDisplayMode & kProgressMode) {
        // The lower bound widens the range but is not subtracted from the position.
        ShadeByFraction(shading, frame.nPosition, static_cast<double>(frame.nRangeUpper) - frame.nRangeLower, frame);
    } else {
        shading.bDraw = false;
    }
    return shading;
}

void PaintBusyBar(QImage& surface, const BusyBarFrame& frame, const BusyBarColours& colours) {
    surface.fill(colours.background);
    const BlockShading shading = ShadingFor(frame);
    if (!shading.bDraw) return;
    const auto rects =
        BlockRects(frame.nBlockCount, frame.nBlockGap, frame.dBlockWidth, frame.dBlockHeight, surface.width());
    QPainter painter(&surface);
    for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
        const platform::RECT& r = rects[i];
        const bool lit = i < shading.nLit || i == shading.nSingleLit;
        if (lit) DrawOutlinedRect(painter, r, colours.activeEdge, colours.activeFill);
        else DrawOutlinedRect(painter, r, colours.blockEdge, colours.blockFill);
        if (!lit && i == shading.nPartialBlock) {
            const platform::RECT fill = PartialFillRect(r, shading.nPartialWidth);
            if (fill.right > fill.left && fill.bottom > fill.top) painter.fillRect(ToQRect(fill), colours.activeFill);
        }
    }
}

}   // namespace controls
