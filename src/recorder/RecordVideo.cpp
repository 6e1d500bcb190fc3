// The frame capture loop: one screen grab per interval, placed in the stream by the elapsed
// recording time (pauses left out), until the recording is stopped; then sound stops, the
// writer closes and the recording is saved.

#include "recorder/Recorder.h"

#include "audio/AudioCapture.h"
#include "common/UnattendedRun.h"
#include "common/ContainerGlobals.h"
#include "common/RecordingState.h"
#include "common/RegisteredMessages.h"
#include "platform/capture/MillisecondClock.h"
#include "platform/debug/DebugOutput.h"
#include "platform/window/Messages.h"
#include "recorder/CaptureWindows.h"
#include "recorder/FrameClock.h"
#include "settings/RegSettings.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

constexpr unsigned int kPauseStepMs = 50;
// A render run skips a wait only after the screen has shown nothing new for this long (the
// office has said its animations are over already: this is the margin), and only when at least
// this much is left before the show's own timer would go on (so that the timer and our request
// never meet).
constexpr std::uint64_t kRenderQuietMs = 100;
constexpr std::uint64_t kRenderLeastSkipMs = 500;

void Wait(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The stream's rate; the settings never let it fall below 1, and the writer's close sets it to 0
// only after the loop.
std::uint32_t FrameRate() {
    const std::int32_t rate = g_recording.CurrentFrameRate.load();
    return rate < 1 ? 1u : std::uint32_t(rate);
}

}   // namespace

int RecordVideo(CRecorder* recorder) {
    // Set-up.
    const CaptureWindows windows = FindCaptureWindows();
    if (!windows.container) {
        platform::OutputDebugString("RecordVideo : Ppt Window Not Found");
        return kErrorNotPositioned;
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

    platform::DibSection& bitmap = recorder->m_captureBitmap;
    // The container's own contents (the show window is its child): nothing over it is recorded.
    if (!recorder->m_screenGrabber.Open(grabRect, windows.container) ||
        !bitmap.Create(recorder->m_nCaptureWidth, recorder->m_nCaptureHeight)) {
        platform::OutputDebugString("Unable to create bitmap");
        return kErrorCaptureBitmap;
    }

    CRegSettings settings;
    if (settings.Read(key::CaptureSound) != 0) g_recording.AudioMode.store(true);
    if (g_recording.AudioMode.load()) {
        InitAudioRecording();
        StartAudioRecording(&g_recording.CaptureFormat);
    }

    std::uint32_t framesWritten = 0;
    std::uint32_t nextPosition = 0;            // positions below this one are taken
    bool grabbed = false;                      // the bitmap holds a grab
    bool handedOver = false;                   // ... which the writer has been given already
    platform::DibSection* picture = &bitmap;   // the last grab
    const UnattendedRun* run = CurrentUnattendedRun();
    const bool render = run && run->renderMode;
    RenderSchedule& schedule = g_recording.Render;
    schedule.Reset();
    std::uint64_t lastChangeMs = 0;         // the recording's time of the last new picture
    bool changedSinceJump = true;           // ... the show went on since the last skip
    std::uint32_t skipped = 0;              // positions stored without waiting for them
    FrameClock clock;                       // real time, from now
    const auto publishOrigin = [&clock] {   // the sound follows this clock
        g_recording.RecordingClockOrigin.store(platform::TimeGetTimeAt(clock.Origin()));
    };
    publishOrigin();

    // The loop.
    while (g_recording.RecordingActive.load()) {
        std::uint32_t rate = FrameRate();
        // Each pass ends at the start of the next position, an absolute deadline: a late wake-up
        // shortens the wait after it instead of pushing every later pass back.
        FrameClock::Instant deadline;

        if (g_recording.RecordingPaused.load()) {
            if (!clock.Paused()) {
                clock.Pause();
                g_recording.RecordingClockOrigin.store(-1);
            }
            // A stop clears the pause first; the second test only guards against a stop that
            // did not.
            while (g_recording.RecordingPaused.load() && g_recording.RecordingActive.load()) Wait(kPauseStepMs);
            deadline = std::chrono::steady_clock::now();
        } else {
            // Nothing new in the rectangle (and the cursor where it was drawn): the bitmap still
            // holds the picture a grab would give, and the writer stores it as a repeat.
            platform::ScreenGrabber& grabber = recorder->m_screenGrabber;
            const bool screenChanged = grabber.ScreenChanged();
            const bool cursorChanged = recorder->MouseCapture() && grabber.CursorChanged(windows.slideShow);
            const bool grab = screenChanged || cursorChanged || !grabbed;
            // A writer that queues its frames lends a bitmap of its own to grab into (waiting
            // while its worker needs them all): the picture then goes to the queue without a copy.
            if (grab) picture = &recorder->m_aviFile.BitmapToFill(bitmap);
            if (clock.Paused()) {
                clock.Resume();
                publishOrigin();
            }
            // The picture belongs to the moment it is taken, not to the end of its copy: a grab
            // that outlasts the rest of its interval (a large rectangle) still fills its position,
            // and the next pass takes the next one.
            rate = FrameRate();
            const std::uint64_t elapsed = clock.Milliseconds();
            const std::uint32_t position = FrameClock::PositionAt(elapsed, rate);
            g_recording.RecordedMilliseconds.store(std::int64_t(elapsed), std::memory_order_relaxed);
            if (grab) {
                grabbed = grabber.Grab(*picture);
                handedOver = false;
                if (recorder->MouseCapture()) grabber.DrawCursor(*picture, windows.slideShow);
                lastChangeMs = elapsed;
                changedSinceJump = true;
            }
            // A late pass can land on the position of the pass before it: a stream position
            // takes one frame only.
            if (position >= nextPosition) {
                if (recorder->m_aviFile.AppendNewFrame(*picture, position, handedOver) == 0) ++framesWritten;
                handedOver = true;
                nextPosition = position + 1;
            }
            deadline = clock.Deadline(position, rate);

            // A render run: nothing has moved for a while and the show is known to stand still
            // until its next moment. The positions up to it repeat this picture, the clock jumps
            // there, and the show is told to go on now.
            const std::int64_t moment = render && changedSinceJump && handedOver ? schedule.StillUntil() : -1;
            if (moment >= 0 && elapsed >= lastChangeMs + kRenderQuietMs &&
                std::uint64_t(moment) >= elapsed + kRenderLeastSkipMs) {
                // Only the last skipped position is handed over: the writer stores the ones
                // before it as the empty chunks of repeats, and the picture once more there.
                const std::uint32_t target = FrameClock::PositionAt(std::uint64_t(moment), rate);
                if (target > nextPosition) {
                    if (recorder->m_aviFile.AppendNewFrame(*picture, target - 1, true) == 0)
                        framesWritten += target - nextPosition;
                    skipped += target - nextPosition;
                    nextPosition = target;
                }
                clock.JumpTo(std::uint64_t(moment));
                publishOrigin();
                g_recording.RecordedMilliseconds.store(moment, std::memory_order_relaxed);
                lastChangeMs = std::uint64_t(moment);
                changedSinceJump = false;
                schedule.RequestAdvance();
                deadline = std::chrono::steady_clock::now();
            }
        }

        if (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_until(deadline);
        else Wait(1);

        StopOnWriteFailure(recorder, windows.container);
        platform::PostMessage(windows.container, UWM_IS_SLIDESHOW_ENDED, 0, 0);
        if (!g_recording.RecordingActive.load()) break;
    }

    // Finishing.
    g_recording.RecordingClockOrigin.store(-1);
    platform::OutputDebugString("RecordVideo --- Out of continuous While loop");
    platform::OutputDebugStringF("RecordVideo --- %u frames written, %u positions\n", framesWritten, nextPosition);
    if (render) platform::OutputDebugStringF("RecordVideo --- %u positions skipped\n", skipped);
    if (render && run->onPositionsSkipped) run->onPositionsSkipped(long(skipped));
    if (run && run->onRecordingEnded) run->onRecordingEnded(long(framesWritten), long(nextPosition));
    if (g_recording.AudioMode.load()) {
        recorder->m_strAudioPath = GetTempWavePath();
        // The sound track as long as the picture: its last position's end.
        StopAudioRecordingAt(FrameClock::PositionStartMs(nextPosition, FrameRate()));
        ClearAudioFile();
    }
    const double pictureSeconds = double(nextPosition) / double(FrameRate());
    recorder->m_aviFile.ReleaseMemory();
    // An unattended run may bring a track of its own (the deck's sounds mixed in).
    if (run && run->makeSoundTrack) {
        const std::string recorded = g_recording.AudioMode.load() ? recorder->m_strAudioPath : std::string();
        recorder->m_strAudioPath = run->makeSoundTrack(recorded, recorder->m_strVideoPath, pictureSeconds);
        recorder->m_bSoundTrackGiven = !recorder->m_strAudioPath.empty();
    }
    return recorder->SaveAVI();
}
