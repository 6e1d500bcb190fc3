#pragma once
// The installed video compressors, in the manner of the installable-compressor interface:
// enumerate the i-th compressor of a type (ICInfo), open one for querying or compressing
// (ICOpen), ask whether it can compress a format (ICCompressQuery), fetch its full
// information (ICGetInfo), close it (destroying the open compressor).
//
// The system catalogue stands on the libavcodec encoders of this machine that go into AVI under
// a standard FourCC and read back. Its first entry is the default compressor: handler code 0
// opens that one (see DefaultCompressorHandler).
//
// A CompressorCatalogue is an interface so that a test can put its own compressors in place of
// the system's.
//
// Thread-safety: the system catalogue is immutable after its first use and may be used from any
// thread; an OpenCompressor belongs to the thread that opened it.

#include "platform/avi/Avi.h"

#include <cstdint>
#include <memory>

namespace platform::codec {

constexpr std::uint32_t ICTYPE_VIDEO = avi::MakeFourCC('v', 'i', 'd', 'c');

// Open modes.
constexpr std::uint32_t ICMODE_COMPRESS = 1;
constexpr std::uint32_t ICMODE_QUERY = 4;

// Capability flags of a video compressor.
constexpr std::uint32_t VIDCF_QUALITY = 0x0001;    // honours a quality setting
constexpr std::uint32_t VIDCF_TEMPORAL = 0x0004;   // can make delta (non-key) frames
constexpr std::uint32_t VIDCF_COMPRESSFRAMES = 0x0008;
constexpr std::uint32_t VIDCF_FASTTEMPORALC = 0x0020;   // delta frames need no previous frame from us

// Version of the compressor interface these records follow.
constexpr std::uint32_t ICVERSION = 0x0104;

// Information record of one compressor. Texts are UTF-8 and NUL-terminated.
struct ICINFO {
    std::uint32_t dwSize = sizeof(ICINFO);
    std::uint32_t fccType = 0;        // ICTYPE_VIDEO
    std::uint32_t fccHandler = 0;     // the compressor's handler code
    std::uint32_t dwFlags = 0;        // VIDCF_*
    std::uint32_t dwVersion = 0;      // the encoder library's version
    std::uint32_t dwVersionICM = 0;   // ICVERSION
    char szName[16] = {};             // short name
    char szDescription[128] = {};     // names the format; what the settings page lists
    char szDriver[128] = {};          // what implements it
};

// One compressor opened by CompressorCatalogue::Open. Destroying it closes it.
class OpenCompressor {
public:
    virtual ~OpenCompressor() = default;
    // True when the compressor can compress frames of `input` (into `output` when given).
    // Really tries: opens the encoder at that size.
    virtual bool CompressQuery(const avi::BITMAPINFOHEADER& input, const avi::BITMAPINFOHEADER* output) = 0;
    // The full information record (all texts filled in).
    virtual void GetInfo(ICINFO& info) = 0;
};

class CompressorCatalogue {
public:
    virtual ~CompressorCatalogue() = default;
    // Basic information of the index-th compressor of fccType: type, handler, flags, versions
    // and driver; the names come with GetInfo of the opened compressor. False past the end.
    virtual bool Info(std::uint32_t fccType, std::uint32_t index, ICINFO& info) const = 0;
    // Null when there is no such compressor or it cannot be opened.
    virtual std::unique_ptr<OpenCompressor> Open(std::uint32_t fccType, std::uint32_t fccHandler,
                                                 std::uint32_t mode) const = 0;
};

// The compressors of this machine (libavcodec).
const CompressorCatalogue& SystemCompressors();

// The handler code that handler 0 stands for.
std::uint32_t DefaultCompressorHandler();

}   // namespace platform::codec
