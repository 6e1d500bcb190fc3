#pragma once
// What sox makes of a sound file: its header as sox reads it, and its samples decoded again
// (raw, in the file's own encoding), so that a test compares what we wrote with what a real
// reader gets.
//
// Thread-safety: any thread; each call runs sox of its own.

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

struct SoxRead {
    bool ok = false;           // sox read the file without complaint
    std::string error;         // sox's own words when it did not
    unsigned rate = 0;
    unsigned channels = 0;
    unsigned bits = 0;
    std::uint64_t samples = 0; // per channel
    std::string encoding;      // "Signed Integer PCM", "Unsigned Integer PCM", ...
    std::string raw;           // every sample, decoded and written out again raw
};

SoxRead ReadWithSox(const std::filesystem::path& file);

}  // namespace testsupport
