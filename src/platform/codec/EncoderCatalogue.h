#pragma once
// The table behind the system compressors: which libavcodec encoder stands behind which handler
// code, the FourCC it is stored under, the pixel layout it is fed, its quality scale and texts.
// Only the entries whose encoder exists in this libavcodec build are listed.
// Thread-safety: built once on first use (thread-safe), immutable afterwards.

#include "platform/codec/EncoderQuality.h"

#include <cstdint>
#include <vector>

namespace platform::codec {

struct EncoderEntry {
    std::uint32_t handler;   // handler code (lower case, as compressors register themselves)
    std::uint32_t fourcc;    // biCompression of the stream format; 0 = BI_RGB
    const char* encoder;     // libavcodec encoder name
    int pixelFormat;         // AVPixelFormat the encoder is fed
    QualityScale quality;
    std::uint32_t flags;       // VIDCF_*
    bool uncompressed;         // stored as the input bytes, no encoder involved
    const char* shortName;     // < 16 bytes
    const char* description;   // < 128 bytes
};

// In catalogue order; the first one is the default compressor.
const std::vector<const EncoderEntry*>& AvailableEncoders();

// The entry of a handler code (compared without regard to case); 0 = the default one.
// Null when there is none.
const EncoderEntry* FindEncoder(std::uint32_t handler);

}   // namespace platform::codec
