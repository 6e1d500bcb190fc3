#pragma once
// One encoder of the catalogue, opened for one frame size: takes pictures in the layout the
// encoder is fed and gives one compressed frame for each, at once (no encoder here delays its
// output, so every frame lands at its own stream position).
// Thread-safety: one thread per encoder.

#include "platform/avi/Avi.h"
#include "platform/codec/EncoderCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;

namespace platform::codec {

struct EncoderSettings {
    int width = 0;
    int height = 0;
    std::uint32_t quality = kDefaultQuality;   // 0..10000, or the default-quality value
    std::uint32_t keyFrameEvery = 0;           // 1: every frame a key frame; 0: the encoder's choice
    int timeBaseNum = 1;                       // seconds per frame = num / den
    int timeBaseDen = 25;
};

struct EncodedFrame {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool keyFrame = false;
};

class VideoEncoder {
public:
    // AVIERR_NOCOMPRESSOR: no such encoder; AVIERR_UNSUPPORTED: it refuses these settings (a size
    // it cannot do); AVIERR_MEMORY.
    static avi::HRESULT Open(const EncoderEntry& entry, const EncoderSettings& settings,
                             std::unique_ptr<VideoEncoder>& encoder);
    virtual ~VideoEncoder() = default;

    const EncoderEntry& Entry() const { return m_entry; }
    const EncoderSettings& Settings() const { return m_settings; }
    // The stream format: a BITMAPINFOHEADER with the FourCC, then the codec's extra data.
    const std::vector<std::uint8_t>& StreamFormat() const { return m_format; }
    // The pictures Encode takes: AVPixelFormat, rows kept bottom-up or not, buffer alignment
    // (for av_frame_get_buffer).
    int PixelFormat() const { return m_entry.pixelFormat; }
    bool BottomUpPictures() const { return m_entry.uncompressed; }
    int PictureAlignment() const { return m_entry.uncompressed ? 1 : 0; }

    // Encodes one picture; `frame` stays valid until the next call. Allocates nothing of ours.
    virtual avi::HRESULT Encode(AVFrame* picture, std::int64_t pts, bool forceKeyFrame, EncodedFrame& frame) = 0;

protected:
    VideoEncoder(const EncoderEntry& entry, const EncoderSettings& settings) : m_entry(entry), m_settings(settings) {}
    const EncoderEntry& m_entry;
    EncoderSettings m_settings;
    std::vector<std::uint8_t> m_format;
};

// While one lives on a thread, libav's messages of that thread are dropped (queries that are
// expected to fail must not fill the debug output).
class QuietLibav {
public:
    QuietLibav();
    ~QuietLibav();
    QuietLibav(const QuietLibav&) = delete;
    QuietLibav& operator=(const QuietLibav&) = delete;

private:
    bool m_previous;
};

}   // namespace platform::codec
