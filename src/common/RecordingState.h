#pragma once
// Process-wide state of the recording: 32-bit values, each written by one thread and polled by
// others. Atomics with relaxed order: a poller only needs to see the new value soon.

#include <atomic>
#include <cstdint>

extern std::atomic<std::int32_t> RecordingActive;    // 0 or 1
extern std::atomic<std::int32_t> RecordingPaused;    // 0 or 1
extern std::atomic<std::int32_t> CaptureFinished;    // 0 or 1, the capture thread has ended
extern std::atomic<std::int32_t> AudioMode;          // 0 no sound, 1 wave-input sound
extern std::atomic<std::int32_t> CurrentFrameRate;   // frames per second
extern std::atomic<std::int32_t> CurrentQuality;     // percent
extern std::atomic<std::int32_t> CaptureFrameRate;   // copy taken at the capture thread's start
// The unpaused recording time at the capture loop's last pass, in milliseconds.
extern std::atomic<std::int64_t> RecordedMilliseconds;
// The recording clock as the capture loop keeps it, for the sound to follow: the unpaused
// recording time in milliseconds is platform::TimeGetTime() minus this value (in 32-bit
// unsigned arithmetic); -1 while the loop does not count (before its start, while paused,
// after its end). Written by the capture loop only.
extern std::atomic<std::int64_t> RecordingClockOrigin;
