#include "CodecExpectations.h"

#include "platform/avi/Avi.h"

namespace testsupport {

namespace {
// Lossless RGB coders give the colours back exactly; YUV 4:2:0 ones within rounding, the lossy
// ones (at the writer's quality) within a few steps on flat areas.
const CodecExpectation kExpected[] = {
    {"fmp4", "mpeg4", "FMP4", 12},
    {"h264", "h264", "H264", 12},
    {"mjpg", "mjpeg", "MJPG", 12},
    {"mp42", "msmpeg4v2", "MP42", 12},
    {"mp43", "msmpeg4v3", "MP43", 12},
    {"xvid", "mpeg4", "xvid", 12},
    {"wmv1", "wmv1", "WMV1", 12},
    {"wmv2", "wmv2", "WMV2", 12},
    {"flv1", "flv1", "FLV1", 12},
    {"h263", "h263", "H263", 12},
    {"vp80", "vp8", "VP80", 12},
    {"ulrg", "utvideo", "ULRG", 0},
    {"hfyu", "huffyuv", "HFYU", 0},
    {"ffvh", "ffvhuff", "FFVH", 4},
    {"ffv1", "ffv1", "FFV1", 4},
    {"magy", "magicyuv", "M8Y0", 4},
    {"zmbv", "zmbv", "ZMBV", 0},
    {"zlib", "zlib", "ZLIB", 0},
    {"DIB ", "rawvideo", "[0][0][0][0]", 0},
};
}   // namespace

const CodecExpectation* ExpectationFor(std::uint32_t handler) {
    for (const CodecExpectation& e : kExpected)
        if (platform::avi::MakeFourCC(e.handler[0], e.handler[1], e.handler[2], e.handler[3]) == handler) return &e;
    return nullptr;
}

}   // namespace testsupport
