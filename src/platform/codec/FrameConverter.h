#pragma once
// Colour conversion of 32-bit BGRA frames into the picture layout an encoder is fed.
// libyuv does every layout the catalogue uses (about 1.3 ms per 1080p frame to yuv420p);
// libswscale (5-15 ms) only stands in for a layout libyuv cannot make, or when asked to
// (for comparison).
//
// Thread-safety: one converter per thread.

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVFrame;
struct SwsContext;

namespace platform::codec {

class FrameConverter {
public:
    enum class Backend { kBest, kSwscale };

    // pixelFormat: an AVPixelFormat. bottomUpOutput: the picture keeps the rows bottom-up (the
    // BI_RGB layout), only for packed 32-bit output.
    FrameConverter(int pixelFormat, int width, int height, bool bottomUpOutput = false,
                   Backend backend = Backend::kBest);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // False when this layout cannot be made at all.
    bool IsValid() const { return m_kind != Kind::kNone; }
    bool UsesSwscale() const { return m_kind == Kind::kSwscale; }

    // source: width x height BGRA pixels, `stride` bytes per row, rows bottom-up when
    // sourceBottomUp. target: a picture of the converter's layout and size with its buffers.
    // Allocates nothing.
    void Convert(const std::uint8_t* source, std::ptrdiff_t stride, bool sourceBottomUp, AVFrame* target);

private:
    enum class Kind { kNone, kI420, kJ420, kCopy32, kBgr24, kGbrp, kSwscale };
    Kind m_kind = Kind::kNone;
    int m_width;
    int m_height;
    bool m_bottomUpOutput;
    SwsContext* m_sws = nullptr;
};

}   // namespace platform::codec
