#include "controls/BusyBlockGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace controls {

int IntegerPart(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(v), lo, hi));
}

double BlockWidthFor(const platform::RECT& area, int blocks, int gap) {
    const double n = std::max(blocks, 1);
    return (static_cast<double>(area.right) - n * gap - area.left) / n;
}

double BlockHeightFor(const platform::RECT& area) { return static_cast<double>(area.bottom) - area.top; }

std::vector<platform::RECT> BlockRects(int blocks, int gap, double width, double height, int visibleWidth) {
    std::vector<platform::RECT> rects;
    const int bottom = IntegerPart(height);
    double x = 0.0;
    for (int i = 0; i < blocks; ++i) {
        const int left = IntegerPart(x);
        if (left >= visibleWidth && gap + width > 0) break;   // every later block lies further right
        rects.push_back({left, 0, IntegerPart(x + width), bottom});
        x += gap + width;
    }
    return rects;
}

platform::RECT PartialFillRect(const platform::RECT& block, int p) {
    platform::RECT fill{block.left + 1, block.top + 1, block.right - 1, block.bottom - 1};
    if (p <= 0) {
        fill.right = fill.left;
        return fill;
    }
    // Wide enough for any p without overflow: p is at most a block's width.
    fill.right = static_cast<int>(std::min<long long>(static_cast<long long>(fill.left) + p, block.right - 1LL));
    return fill;
}

}   // namespace controls
