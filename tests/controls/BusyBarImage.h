#pragma once
// Rendering a busy progress bar and the image it should show, pixel for pixel.

#include "controls/BusyProgressCtrl.h"

#include <QColor>
#include <QImage>

#include <string>
#include <vector>

namespace busybar_test {

// One block rectangle as the window system draws it (right and bottom exclusive).
struct Block {
    int left;
    int right;
};

// How one block should look: plain, lit, or plain with a partial fill of `partial` pixels.
struct BlockLook {
    bool lit = false;
    int partial = 0;
};

// The bar's widget rendered through its own paint path.
QImage Render(CBusyProgressCtrl& bar);

// The image a bar of `width` x `height` with these blocks and looks should show in the bar's
// default colours (background as given).
QImage Expected(int width, int height, const std::vector<Block>& blocks, const std::vector<BlockLook>& looks,
                const QColor& background);

// The first pixel where two images differ, as "x,y: got #rrggbb, want #rrggbb"; empty when equal.
std::string FirstDifference(const QImage& got, const QImage& want);

// The indexes of the blocks drawn lit in a rendered image (looked up at each block's centre).
std::vector<int> LitBlocks(const QImage& image, const std::vector<Block>& blocks);

// The ten blocks of a 205-pixel bar with gap 1 (19.5 pixels each, x(i) = 20.5 i).
const std::vector<Block>& Blocks205();

}   // namespace busybar_test
