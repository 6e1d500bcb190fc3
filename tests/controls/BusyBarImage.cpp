#include "BusyBarImage.h"

#include <QPixmap>

#include <cstdio>

namespace busybar_test {
namespace {

const QColor kBlockFill(160, 190, 220);
const QColor kBlockEdge(50, 90, 135);
const QColor kActiveFill(190, 220, 255);
const QColor kActiveEdge(50, 90, 135);

std::string Hex(QRgb c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
    return text;
}

}   // namespace

QImage Render(CBusyProgressCtrl& bar) { return bar.grab().toImage().convertToFormat(QImage::Format_RGB32); }

QImage Expected(int width, int height, const std::vector<Block>& blocks, const std::vector<BlockLook>& looks,
                const QColor& background) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(background);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        const BlockLook look = i < looks.size() ? looks[i] : BlockLook{};
        for (int y = 0; y < height; ++y) {
            for (int x = b.left; x < b.right; ++x) {
                const bool edge = x == b.left || x == b.right - 1 || y == 0 || y == height - 1;
                QColor c = edge ? (look.lit ? kActiveEdge : kBlockEdge) : (look.lit ? kActiveFill : kBlockFill);
                if (!look.lit && !edge && look.partial > 0 && x < b.left + 1 + look.partial) c = kActiveFill;
                image.setPixelColor(x, y, c);
            }
        }
    }
    return image;
}

std::string FirstDifference(const QImage& got, const QImage& want) {
    if (got.size() != want.size())
        return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + ", want " +
               std::to_string(want.width()) + "x" + std::to_string(want.height());
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y))
                return std::to_string(x) + "," + std::to_string(y) + ": got " + Hex(got.pixel(x, y)) + ", want " +
                       Hex(want.pixel(x, y));
    return {};
}

std::vector<int> LitBlocks(const QImage& image, const std::vector<Block>& blocks) {
    std::vector<int> lit;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const int x = (blocks[i].left + blocks[i].right) / 2;
        if (QColor(image.pixel(x, image.height() / 2)) == kActiveFill) lit.push_back(static_cast<int>(i));
    }
    return lit;
}

const std::vector<Block>& Blocks205() {
    static const std::vector<Block> blocks{{0, 19},    {20, 40},   {41, 60},   {61, 81},   {82, 101},
                                           {102, 122}, {123, 142}, {143, 163}, {164, 183}, {184, 204}};
    return blocks;
}

}   // namespace busybar_test
