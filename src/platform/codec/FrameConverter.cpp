#include "platform/codec/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <libyuv.h>

namespace platform::codec {

FrameConverter::FrameConverter(int pixelFormat, int width, int height, bool bottomUpOutput, Backend backend)
    : m_width(width), m_height(height), m_bottomUpOutput(bottomUpOutput) {
    if (width <= 0 || height <= 0) return;
    const auto format = AVPixelFormat(pixelFormat);
    if (backend == Backend::kBest) {
        switch (format) {
        case AV_PIX_FMT_YUV420P: m_kind = Kind::kI420; break;
        case AV_PIX_FMT_YUVJ420P: m_kind = Kind::kJ420; break;
        case AV_PIX_FMT_BGRA:
        case AV_PIX_FMT_BGR0: m_kind = Kind::kCopy32; break;
        case AV_PIX_FMT_BGR24: m_kind = Kind::kBgr24; break;
        case AV_PIX_FMT_GBRP: m_kind = Kind::kGbrp; break;
        default: break;
        }
    }
    if (bottomUpOutput && m_kind != Kind::kCopy32) {
        m_kind = Kind::kNone;
        return;
    }
    if (m_kind == Kind::kNone) {
        m_sws =
            sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, format, SWS_POINT, nullptr, nullptr, nullptr);
        if (m_sws) m_kind = Kind::kSwscale;
    }
}

FrameConverter::~FrameConverter() { sws_freeContext(m_sws); }

void FrameConverter::Convert(const std::uint8_t* source, std::ptrdiff_t stride, bool sourceBottomUp, AVFrame* target) {
    // libyuv and libswscale read rows top-down: a bottom-up source is walked from its last row
    // with a negative stride, which flips it for free.
    bool flip = sourceBottomUp != m_bottomUpOutput;
    const std::uint8_t* src = flip ? source + std::ptrdiff_t(m_height - 1) * stride : source;
    int srcStride = int(flip ? -stride : stride);
    std::uint8_t** d = target->data;
    const int* ls = target->linesize;
    switch (m_kind) {
    case Kind::kI420:
        libyuv::ARGBToI420(src, srcStride, d[0], ls[0], d[1], ls[1], d[2], ls[2], m_width, m_height);
        break;
    case Kind::kJ420:
        libyuv::ARGBToJ420(src, srcStride, d[0], ls[0], d[1], ls[1], d[2], ls[2], m_width, m_height);
        break;
    case Kind::kCopy32: libyuv::ARGBCopy(src, srcStride, d[0], ls[0], m_width, m_height); break;
    case Kind::kBgr24: libyuv::ARGBToRGB24(src, srcStride, d[0], ls[0], m_width, m_height); break;
    case Kind::kGbrp:   // planes G, B, R
        libyuv::SplitARGBPlane(src, srcStride, d[2], ls[2], d[0], ls[0], d[1], ls[1], nullptr, 0, m_width, m_height);
        break;
    case Kind::kSwscale: {
        const std::uint8_t* planes[1] = {src};
        const int strides[1] = {srcStride};
        sws_scale(m_sws, planes, strides, 0, m_height, d, ls);
        break;
    }
    case Kind::kNone: break;
    }
}

}   // namespace platform::codec
