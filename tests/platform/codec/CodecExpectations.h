#pragma once
// What ffprobe is to report for each compressor of the catalogue, and how close its colours
// come back.

#include <cstdint>
#include <string>

namespace testsupport {

struct CodecExpectation {
    const char* handler;     // the catalogue's handler code
    const char* codecName;   // ffprobe codec_name
    const char* codecTag;    // ffprobe codec_tag_string (the 'strf' FourCC)
    int tolerance;           // per colour channel after decoding
};

// Null for a handler the table does not know (a new catalogue entry: add it here).
const CodecExpectation* ExpectationFor(std::uint32_t handler);

}   // namespace testsupport
