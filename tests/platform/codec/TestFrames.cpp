#include "TestFrames.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {
const Rgb kPalette[8] = {{200, 40, 40}, {40, 160, 60},  {50, 70, 200},  {230, 230, 230},
                         {20, 20, 20},  {200, 180, 40}, {120, 60, 160}, {90, 200, 200}};
}

Rgb QuadrantColour(int variant, int quadrant) { return kPalette[(variant * 3 + quadrant) % 8]; }

void PaintTestFrame(platform::DibSection& frame, int variant) {
    const int w = frame.Width(), h = frame.Height();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = frame.TopDownRow(y);
        for (int x = 0; x < w; ++x) {
            Rgb c = QuadrantColour(variant, (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0));
            row[x * 4 + 0] = std::uint8_t(c.b);
            row[x * 4 + 1] = std::uint8_t(c.g);
            row[x * 4 + 2] = std::uint8_t(c.r);
            row[x * 4 + 3] = 255;
        }
    }
}

std::string CheckTestFrame(const std::vector<std::uint8_t>& rgb, int width, int height, int variant, int tolerance) {
    std::string why;
    for (int q = 0; q < 4; ++q) {
        int x = (q % 2) * width / 2 + width / 4;
        int y = (q / 2) * height / 2 + height / 4;
        std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        if (at + 3 > rgb.size()) return "frame too small";
        Rgb want = QuadrantColour(variant, q);
        Rgb got{rgb[at], rgb[at + 1], rgb[at + 2]};
        if (std::abs(got.r - want.r) > tolerance || std::abs(got.g - want.g) > tolerance ||
            std::abs(got.b - want.b) > tolerance) {
            char text[128];
            std::snprintf(text, sizeof text, "quadrant %d: got %d,%d,%d want %d,%d,%d; ", q, got.r, got.g, got.b,
                          want.r, want.g, want.b);
            why += text;
        }
    }
    return why;
}

}   // namespace testsupport
