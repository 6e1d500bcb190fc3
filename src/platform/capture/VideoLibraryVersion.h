#pragma once
// Version of the video library the recorder writes through, in the manner of the AVI library's
// version query: major version in the high byte of the high word, minor in its low byte.
// Our own AVI library (platform/avi) has everything the recorder relies on that came with 1.10,
// so the answer is a constant.

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t kVideoLibraryVersion = 0x010A0000;   // 1.10

constexpr std::uint32_t VideoForWindowsVersion() { return kVideoLibraryVersion; }

}  // namespace platform
