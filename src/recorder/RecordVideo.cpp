// The frame capture loop: one screen grab per interval, placed in the stream by the elapsed
// recording time (pauses left out), until the recording is stopped; then sound stops, the
// writer closes and the recording is saved.

#include "recorder/Recorder.h"

#include "audio/AudioCapture.h"
#include "common/ContainerGlobals.h"
#include "common/RegisteredMessages.h"
#include "platform/capture/MillisecondClock.h"
#include "platform/capture/VideoLibraryVersion.h"
#include "platform/debug/DebugOutput.h"
#include "platform/window/Messages.h"
#include "recorder/CaptureWindows.h"
#include "settings/RegSettings.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

constexpr std::uint32_t kMinimumVideoLibraryVersion = 0x010A;   // 1.10, in the high word
constexpr unsigned int kPauseStepMs = 50;

void Wait(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Whole milliseconds per frame; the settings never let the rate fall below 1 (nor the
// interval below 1 ms), and the writer's close sets it to 0 only after the loop.
std::uint32_t FrameInterval() {
    const std::int32_t rate = CurrentFrameRate.load();
    if (rate < 1) return 1000;
    return std::max<std::uint32_t>(1, 1000u / std::uint32_t(rate));
}

}  // namespace

int RecordVideo(CRecorder* recorder) {
    // Set-up.
    const CaptureWindows windows = FindCaptureWindows();
    if (!windows.container) {
        platform::OutputDebugString("RecordVideo : Ppt Window Not Found");
        return -2;
    }

    platform::RECT rect;
    GetCaptureRect(windows.container, rect);
    // The writer was opened for the size taken by the capture thread: frames keep that size
    // even if the container changed in between.
    if (recorder->m_nCaptureWidth <= 0 || recorder->m_nCaptureHeight <= 0) {
        const CaptureSize size = GetCaptureSize(rect);
        recorder->m_nCaptureWidth = size.width;
        recorder->m_nCaptureHeight = size.height;
    }
    const platform::RECT grabRect{rect.left, rect.top, rect.left + recorder->m_nCaptureWidth,
                                  rect.top + recorder->m_nCaptureHeight};

    if ((platform::VideoForWindowsVersion() >> 16) < kMinimumVideoLibraryVersion) {
        platform::OutputDebugString("RecordVideo : Video for Windows version too old!");
        return -3;
    }

    platform::DibSection& bitmap = recorder->m_captureBitmap;
    if (!recorder->m_screenGrabber.Open(grabRect) ||
        !bitmap.Create(recorder->m_nCaptureWidth, recorder->m_nCaptureHeight)) {
        platform::OutputDebugString("Unable to create bitmap");
        return -4;
    }

    CRegSettings settings;
    if (settings.ReadNumber(kSectionAVSettings, "CaptureSound", 0) != 0) AudioMode.store(1);
    if (AudioMode.load() == 1) {
        InitAudioRecording();
        StartAudioRecording(&CaptureFormat);
    }

    std::uint32_t pausedTime = 0;
    std::uint32_t pauseStart = 0;
    bool pausePending = false;
    std::uint32_t framesWritten = 0;
    std::uint32_t nextPosition = 0;   // positions below this one are taken
    const std::uint32_t startTime = platform::TimeGetTime();

    // The loop.
    while (RecordingActive.load()) {
        // The top-up wait is measured with the precise clock: with whole milliseconds every pass
        // would run up to 1 ms long, and the loop would fall behind the positions (about 2 % of
        // them at 30 fps).
        const auto passStart = std::chrono::steady_clock::now();
        std::uint32_t interval = FrameInterval();

        if (RecordingPaused.load()) {
            if (!pausePending) {
                pauseStart = platform::TimeGetTime();
                pausePending = true;
            }
            // A stop clears the pause first; the second test only guards against a stop that
            // did not.
            while (RecordingPaused.load() && RecordingActive.load()) Wait(kPauseStepMs);
        } else {
            recorder->m_screenGrabber.Grab(bitmap);
            if (recorder->MouseCapture()) recorder->m_screenGrabber.DrawCursor(bitmap, windows.slideShow);
            if (pausePending) {
                pausedTime += platform::TimeGetTime() - pauseStart;
                pausePending = false;
            }
            interval = FrameInterval();
            const std::uint32_t position = (platform::TimeGetTime() - startTime - pausedTime) / interval;
            // A late pass can land on the position of the pass before it: a stream position
            // takes one frame only.
            if (position >= nextPosition) {
                if (recorder->m_aviFile.AppendNewFrame(bitmap, position) == 0) ++framesWritten;
                nextPosition = position + 1;
            }
        }

        const auto intervalEnd = passStart + std::chrono::milliseconds(interval);
        if (std::chrono::steady_clock::now() < intervalEnd) std::this_thread::sleep_until(intervalEnd);
        else Wait(1);

        platform::PostMessage(windows.container, UWM_IS_SLIDESHOW_ENDED, 0, 0);
        if (!RecordingActive.load()) break;
    }

    // Finishing.
    platform::OutputDebugString("RecordVideo --- Out of continuous While loop");
    platform::OutputDebugStringF("RecordVideo --- %u frames written, %u positions\n", framesWritten, nextPosition);
    if (AudioMode.load() == 1) {
        recorder->m_strAudioPath = GetTempWavePath();
        StopAudioRecording();
        ClearAudioFile();
    }
    recorder->m_aviFile.ReleaseMemory();
    return recorder->SaveAVI();
}
