#include "platform/codec/EncoderCatalogue.h"

#include "platform/avi/Avi.h"
#include "platform/codec/InstalledCompressors.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cctype>

namespace platform::codec {

namespace {

using avi::MakeFourCC;

constexpr std::uint32_t kLossy = VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_FASTTEMPORALC | VIDCF_COMPRESSFRAMES;
constexpr std::uint32_t kIntra = VIDCF_QUALITY | VIDCF_COMPRESSFRAMES;
constexpr std::uint32_t kLossless = VIDCF_COMPRESSFRAMES;

// The first entry is the default compressor (handler 0): it has to be quick at 1080p on two
// cores, small on slides, and a good source for the later conversion into other formats.
// No description is the beginning of another one, so the compressor list keeps them all.
const EncoderEntry kEntries[] = {
    {MakeFourCC('f', 'm', 'p', '4'), MakeFourCC('F', 'M', 'P', '4'), "mpeg4", AV_PIX_FMT_YUV420P, QualityScale::kQscale,
     kLossy, false, "MPEG-4", "MPEG-4 Part 2 Video (FMP4)"},
    {MakeFourCC('h', '2', '6', '4'), MakeFourCC('H', '2', '6', '4'), "libx264", AV_PIX_FMT_YUV420P, QualityScale::kCrf,
     kLossy, false, "H.264", "H.264 / AVC Video, x264 (H264)"},
    {MakeFourCC('m', 'j', 'p', 'g'), MakeFourCC('M', 'J', 'P', 'G'), "mjpeg", AV_PIX_FMT_YUVJ420P,
     QualityScale::kQscale, kIntra, false, "MJPEG", "Motion JPEG (MJPG)"},
    {MakeFourCC('m', 'p', '4', '2'), MakeFourCC('M', 'P', '4', '2'), "msmpeg4v2", AV_PIX_FMT_YUV420P,
     QualityScale::kQscale, kLossy, false, "MS-MPEG-4 V2", "MS-MPEG-4 Video V2 (MP42)"},
    {MakeFourCC('m', 'p', '4', '3'), MakeFourCC('M', 'P', '4', '3'), "msmpeg4", AV_PIX_FMT_YUV420P,
     QualityScale::kQscale, kLossy, false, "MS-MPEG-4 V3", "MS-MPEG-4 Video V3 (MP43)"},
    // Listed so that the compressor list meets a real 'xvid' handler (it leaves that one out).
    {MakeFourCC('x', 'v', 'i', 'd'), MakeFourCC('X', 'V', 'I', 'D'), "libxvid", AV_PIX_FMT_YUV420P,
     QualityScale::kQscale, kLossy, false, "Xvid", "Xvid MPEG-4 Video (XVID)"},
    {MakeFourCC('w', 'm', 'v', '1'), MakeFourCC('W', 'M', 'V', '1'), "wmv1", AV_PIX_FMT_YUV420P, QualityScale::kQscale,
     kLossy, false, "WMV 7", "Windows Media Video 7 (WMV1)"},
    {MakeFourCC('w', 'm', 'v', '2'), MakeFourCC('W', 'M', 'V', '2'), "wmv2", AV_PIX_FMT_YUV420P, QualityScale::kQscale,
     kLossy, false, "WMV 8", "Windows Media Video 8 (WMV2)"},
    {MakeFourCC('f', 'l', 'v', '1'), MakeFourCC('F', 'L', 'V', '1'), "flv", AV_PIX_FMT_YUV420P, QualityScale::kQscale,
     kLossy, false, "Sorenson Spark", "Sorenson Spark / Flash Video H.263 (FLV1)"},
    {MakeFourCC('h', '2', '6', '3'), MakeFourCC('H', '2', '6', '3'), "h263p", AV_PIX_FMT_YUV420P, QualityScale::kQscale,
     kLossy, false, "H.263+", "H.263+ Video (H263)"},
    {MakeFourCC('v', 'p', '8', '0'), MakeFourCC('V', 'P', '8', '0'), "libvpx", AV_PIX_FMT_YUV420P,
     QualityScale::kVpxQuantizer, kLossy, false, "VP8", "VP8 Video, libvpx (VP80)"},
    {MakeFourCC('u', 'l', 'r', 'g'), MakeFourCC('U', 'L', 'R', 'G'), "utvideo", AV_PIX_FMT_GBRP, QualityScale::kNone,
     kLossless, false, "Ut Video RGB", "Ut Video lossless RGB (ULRG)"},
    {MakeFourCC('h', 'f', 'y', 'u'), MakeFourCC('H', 'F', 'Y', 'U'), "huffyuv", AV_PIX_FMT_BGRA, QualityScale::kNone,
     kLossless, false, "Huffyuv", "Huffyuv lossless RGB (HFYU)"},
    {MakeFourCC('f', 'f', 'v', 'h'), MakeFourCC('F', 'F', 'V', 'H'), "ffvhuff", AV_PIX_FMT_YUV420P, QualityScale::kNone,
     kLossless, false, "FFVHuff", "FFmpeg Huffyuv variant, YUV 4:2:0 (FFVH)"},
    {MakeFourCC('f', 'f', 'v', '1'), MakeFourCC('F', 'F', 'V', '1'), "ffv1", AV_PIX_FMT_YUV420P, QualityScale::kNone,
     kLossless, false, "FFV1", "FFV1 lossless video, YUV 4:2:0 (FFV1)"},
    {MakeFourCC('m', 'a', 'g', 'y'), MakeFourCC('M', 'A', 'G', 'Y'), "magicyuv", AV_PIX_FMT_YUV420P,
     QualityScale::kNone, kLossless, false, "MagicYUV", "MagicYUV lossless video, YUV 4:2:0 (MAGY)"},
    {MakeFourCC('z', 'm', 'b', 'v'), MakeFourCC('Z', 'M', 'B', 'V'), "zmbv", AV_PIX_FMT_BGR0, QualityScale::kNone,
     kLossless | VIDCF_TEMPORAL, false, "ZMBV", "Zip Motion Blocks Video (ZMBV)"},
    {MakeFourCC('z', 'l', 'i', 'b'), MakeFourCC('Z', 'L', 'I', 'B'), "zlib", AV_PIX_FMT_BGR24, QualityScale::kNone,
     kLossless, false, "LCL ZLIB", "LCL ZLIB lossless video (ZLIB)"},
    {MakeFourCC('D', 'I', 'B', ' '), 0, "rawvideo", AV_PIX_FMT_BGRA, QualityScale::kNone, kLossless, true,
     "Uncompressed", "Full Frames (Uncompressed RGB 32-bit)"},
};

std::uint32_t UpperFourCC(std::uint32_t fourcc) {
    std::uint32_t upper = 0;
    for (int shift = 0; shift < 32; shift += 8)
        upper |= std::uint32_t(std::toupper(int((fourcc >> shift) & 0xFF))) << shift;
    return upper;
}

}   // namespace

const std::vector<const EncoderEntry*>& AvailableEncoders() {
    static const std::vector<const EncoderEntry*> available = [] {
        std::vector<const EncoderEntry*> list;
        for (const EncoderEntry& entry : kEntries)
            if (avcodec_find_encoder_by_name(entry.encoder)) list.push_back(&entry);
        return list;
    }();
    return available;
}

const EncoderEntry* FindEncoder(std::uint32_t handler) {
    const auto& available = AvailableEncoders();
    if (available.empty()) return nullptr;
    if (handler == 0) return available.front();
    for (const EncoderEntry* entry : available)
        if (entry->handler == handler) return entry;
    for (const EncoderEntry* entry : available)
        if (UpperFourCC(entry->handler) == UpperFourCC(handler)) return entry;
    return nullptr;
}

}   // namespace platform::codec
