#include "platform/codec/FrameRepeat.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::codec {

bool SamePicture(const AVFrame* a, const AVFrame* b, int pixelFormat, int width, int height) {
    const auto format = AVPixelFormat(pixelFormat);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    int rowBytes[4] = {};
    if (!desc || av_image_fill_linesizes(rowBytes, format, width) < 0) return false;
    for (int plane = 0; plane < 4 && rowBytes[plane] > 0; ++plane) {
        int rows = (plane == 1 || plane == 2) ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        const std::uint8_t* pa = a->data[plane];
        const std::uint8_t* pb = b->data[plane];
        std::size_t bytes = std::size_t(rowBytes[plane]);
        if (a->linesize[plane] == rowBytes[plane] && b->linesize[plane] == rowBytes[plane]) {
            if (std::memcmp(pa, pb, bytes * std::size_t(rows)) != 0) return false;
            continue;
        }
        for (int y = 0; y < rows; ++y)
            if (std::memcmp(pa + std::ptrdiff_t(y) * a->linesize[plane], pb + std::ptrdiff_t(y) * b->linesize[plane],
                            bytes) != 0)
                return false;
    }
    return true;
}

}   // namespace platform::codec
