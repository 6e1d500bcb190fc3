#pragma once
// The millisecond clock of the capture loop: a 32-bit count of milliseconds that never goes
// backwards (monotonic, unaffected by changes of the wall clock). Differences are taken in
// unsigned arithmetic, so a wrap after 49.7 days does no harm.
// Thread-safety: any thread.

#include <chrono>
#include <cstdint>

namespace platform {

// The clock's value at a moment of the monotonic clock.
inline std::uint32_t TimeGetTimeAt(std::chrono::steady_clock::time_point at) {
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(at.time_since_epoch()).count());
}

inline std::uint32_t TimeGetTime() { return TimeGetTimeAt(std::chrono::steady_clock::now()); }

}   // namespace platform
