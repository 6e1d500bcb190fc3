#pragma once
// Where the blocks of a busy progress bar lie: a block size from the drawing area, and the
// integer rectangle of each block, whose left edge is carried as a floating-point x so that the
// blocks and gaps fill the area exactly.
//
// Thread-safety: pure functions, callable from any thread.

#include "platform/window/WindowHandle.h"

#include <vector>

namespace controls {

// The integer part of v (towards zero), held inside the int range; NaN gives 0.
int IntegerPart(double v);

// (area width - blocks * gap) / blocks; blocks below 1 count as 1.
double BlockWidthFor(const platform::RECT& area, int blocks, int gap);
double BlockHeightFor(const platform::RECT& area);

// The rectangles of blocks 0 .. blocks-1: left = IntegerPart(x(i)), top 0,
// right = IntegerPart(x(i) + width), bottom = IntegerPart(height), with x(0) = 0 and
// x(i+1) = x(i) + gap + width. Blocks that start at or beyond visibleWidth are left out (they
// would only be clipped away), so a huge block count costs nothing.
std::vector<platform::RECT> BlockRects(int blocks, int gap, double width, double height, int visibleWidth);

// The inside of a block that a partial fill of p pixels covers: the block shrunk by one pixel on
// every side, its right edge at left + p but at most the block's right edge - 1. Empty
// (right <= left) when p <= 0.
platform::RECT PartialFillRect(const platform::RECT& block, int p);

}   // namespace controls
