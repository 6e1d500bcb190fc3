#include "common/RecordingState.h"

std::atomic<std::int32_t> RecordingActive{0};
std::atomic<std::int32_t> RecordingPaused{0};
std::atomic<std::int32_t> CaptureFinished{0};
std::atomic<std::int32_t> AudioMode{0};
std::atomic<std::int32_t> CurrentFrameRate{0};
std::atomic<std::int32_t> CurrentQuality{0};
std::atomic<std::int32_t> CaptureFrameRate{0};
std::atomic<std::int64_t> RecordedMilliseconds{0};
std::atomic<std::int64_t> RecordingClockOrigin{-1};
