#pragma once
// The millisecond clock of the capture loop: a 32-bit count of milliseconds that never goes
// backwards (monotonic, unaffected by changes of the wall clock). Differences are taken in
// unsigned arithmetic, so a wrap after 49.7 days does no harm.
// Thread-safety: any thread.

#include <chrono>
#include <cstdint>

namespace platform {

inline std::uint32_t TimeGetTime() {
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace platform
