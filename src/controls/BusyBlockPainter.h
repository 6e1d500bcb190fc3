#pragma once
// Drawing a busy progress bar's blocks onto its off-screen surface: which blocks are lit, which
// plain, and how far the boundary block is partly filled, in busy and in progress mode.
//
// Thread-safety: pure functions over the values given; the surface belongs to the caller.

#include "platform/window/WindowHandle.h"

#include <QColor>

class QImage;

namespace controls {

// Display modes and fill styles of the bar (the numbers its messages carry).
inline constexpr int kBusyMode = 1;
inline constexpr int kProgressMode = 2;
inline constexpr int kFillSingleBlock = 1;
inline constexpr int kFillRow = 2;

struct BusyBarColours {
    QColor background;
    QColor blockFill;
    QColor blockEdge;
    QColor activeFill;
    QColor activeEdge;
};

// The values of the bar that decide a frame.
struct BusyBarFrame {
    int nDisplayMode = kBusyMode;
    int nFillStyle = kFillSingleBlock;
    int nPosition = 0;
    int nTotalSteps = 0;
    int nRangeLower = 0;
    int nRangeUpper = 100;
    int nBlockCount = 1;
    int nBlockGap = 1;
    double dBlockWidth = 0;
    double dBlockHeight = 0;
};

// How the row is shaded. Blocks below nLit are lit, as is nSingleLit; block nPartialBlock also
// gets a partial fill nPartialWidth pixels wide. bDraw is false when the mode or fill style
// draws no blocks at all.
struct BlockShading {
    bool bDraw = true;
    int nSingleLit = -1;
    int nLit = 0;
    int nPartialBlock = -1;
    int nPartialWidth = 0;
};

BlockShading ShadingFor(const BusyBarFrame& frame);

// Fills the whole surface with the background and draws the blocks on it.
void PaintBusyBar(QImage& surface, const BusyBarFrame& frame, const BusyBarColours& colours);

}   // namespace controls
