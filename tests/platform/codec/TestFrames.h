#pragma once
// Test pictures whose colours can be checked after a round trip through a codec: four flat
// quadrants, their colours chosen by a variant number (consecutive variants differ everywhere).

#include "platform/capture/DibSection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Rgb {
    int r, g, b;
};

Rgb QuadrantColour(int variant, int quadrant);   // quadrant 0 top left, 1 top right, 2 bottom left, 3 bottom right

// Paints the variant into a bottom-up 32-bit frame.
void PaintTestFrame(platform::DibSection& frame, int variant);

// Checks the centre of each quadrant of a decoded rgb24 frame (top row first). Empty when it
// shows the variant within tolerance, else what differs.
std::string CheckTestFrame(const std::vector<std::uint8_t>& rgb, int width, int height, int variant, int tolerance);

}   // namespace testsupport
