#pragma once
// The process-wide state of a recording, in one object: the recorder's flags and rates, the
// values the slide show container publishes for the recorder's threads, the progress dialog's
// handle and the sound capture's values. Each is written by one thread and polled by others;
// atomics with relaxed order, as a poller only needs to see the new value soon.
//
// Reset() puts every value back to how the process starts: the container calls it when it
// opens (before it publishes anything), and so does every test fixture and benchmark, so one
// recording never sees what an earlier one left behind.

#include "common/ContainerGlobals.h"
#include "common/RenderSchedule.h"
#include "platform/avi/Avi.h"
#include "platform/window/WindowHandle.h"

#include <atomic>
#include <cstdint>

class CSoundFile;
namespace platform::audio {
struct WaveInHandle;
}

struct RecordingState {
    // The recorder.
    std::atomic<bool> RecordingActive{false};
    std::atomic<bool> RecordingPaused{false};
    std::atomic<bool> CaptureFinished{false};        // the capture thread has ended
    std::atomic<bool> AudioMode{false};              // false no sound, true wave-input sound
    std::atomic<std::int32_t> CurrentFrameRate{0};   // frames per second
    std::atomic<std::int32_t> CurrentQuality{0};     // percent
    std::atomic<std::int32_t> CaptureFrameRate{0};   // copy taken at the capture thread's start
    // The unpaused recording time at the capture loop's last pass, in milliseconds.
    std::atomic<std::int64_t> RecordedMilliseconds{0};
    // The recording clock as the capture loop keeps it, for the sound to follow: the unpaused
    // recording time in milliseconds is platform::TimeGetTime() minus this value (in 32-bit
    // unsigned arithmetic); -1 while the loop does not count (before its start, while paused,
    // after its end). Written by the capture loop only.
    std::atomic<std::int64_t> RecordingClockOrigin{-1};
    // A render run's next still moment and its request to go on.
    RenderSchedule Render;

    // What the container publishes: written on the main thread before any worker exists (or
    // guarded where a worker can meet a change).
    std::atomic<platform::HWND> g_hContainerWnd{0};
    std::atomic<PublishedToolBar*> g_pContainerToolBar{nullptr};
    EventHandleSlot g_hDlgPositionedEvent;
    std::atomic<bool> g_bRecorderErrorShown{false};
    std::atomic<bool> g_bSlideShowEnded{false};       // the engine reported the end of the show
    std::atomic<platform::HWND> g_hSlideShowWnd{0};   // the engine's show window, once inside
    // The recording time (unpaused, ms) at which a show that runs by itself next takes a click
    // step or changes slide; -1 when nothing is scheduled. A clock that skips still time stops there.
    std::atomic<std::int64_t> g_nNextShowMomentMs{-1};

    // The progress dialog's window while it is open, 0 otherwise. Written by the progress
    // dialog on the main thread; read by the recorder's thread as the target of its messages.
    std::atomic<platform::HWND> g_hWaitDlg{0};

    // The sound capture (audio/AudioCapture.h says who writes what).
    std::atomic<platform::audio::WaveInHandle*> WaveInDevice{nullptr};   // the open device
    std::uint32_t SamplesPerBuffer = 1000;                               // sample frames per buffer
    // Buffers handed to the device and not yet released.
    std::atomic<std::int32_t> QueuedBufferCount{0};
    std::atomic<bool> AudioStopping{false};        // from then on returned buffers are ignored
    std::atomic<CSoundFile*> SoundFile{nullptr};   // the WAV writer of the recording, or null
    // The PCM format of the sound device and the sound file (audio/AudioFormat.h).
    platform::avi::WAVEFORMATEX CaptureFormat = StartCaptureFormat();
    // The values of the last parse of a sound-quality label.
    std::int32_t LastSampleRate = 8000;
    std::int32_t LastChannels = 2;
    std::int32_t LastBitsPerSample = 16;

    // Every value as the process starts; the event slot is closed. Call it while no recording
    // thread runs.
    void Reset();

private:
    static constexpr platform::avi::WAVEFORMATEX StartCaptureFormat() {
        platform::avi::WAVEFORMATEX format;
        format.wFormatTag = 1;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = 44100 * 4;
        return format;
    }
};

// Constant-initialised: readable during any other file's static initialisation.
extern RecordingState g_recording;
