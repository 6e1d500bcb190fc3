#pragma once
// Which of the two runs of the recorder tests this process is (see RecorderTestMain.cpp).

#include <cstdlib>
#include <cstring>

namespace recordertest {

inline constexpr const char* kModeVariable = "VELMORA_RECORDER_TEST_RUN";
inline constexpr const char* kModeNormal = "normal";
inline constexpr const char* kModeBlocked = "blocked";

inline bool InBlockedRun() {
    const char* mode = std::getenv(kModeVariable);
    return mode && std::strcmp(mode, kModeBlocked) == 0;
}

}   // namespace recordertest
