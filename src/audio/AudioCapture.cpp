#include "audio/AudioCapture.h"

#include "audio/AudioBuffer.h"
#include "audio/SoundClockFollower.h"
#include "audio/SoundFile.h"
#include "platform/capture/MillisecondClock.h"
#include "platform/debug/DebugOutput.h"
#include "common/RecordingState.h"
#include "common/WorkFolder.h"
#include "settings/RegSettings.h"
#include "settings/SoundDeviceList.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace wavein = platform::audio;
using platform::OutputDebugString;

namespace {

// Longer than the three buffers take at every rate a label can give (375 ms at 8000 Hz).
constexpr auto kDrainTime = std::chrono::milliseconds(500);
constexpr auto kDrainStep = std::chrono::milliseconds(2);
// After Stop, how long the sound still held by the device (a sound server delivering in large
// blocks holds seconds of it) is waited for at most; what has not come by then is silence.
constexpr auto kEndWaitLimit = std::chrono::seconds(3);
// ... and how long a device that has gone quiet is waited for: twice its longest pause between
// deliveries during the recording, at least this.
constexpr auto kQuietLeast = std::chrono::milliseconds(500);

// The sound track on the recording's clock, and the bytes of the buffer it corrected (callback
// thread while the device runs; reset on the capture thread before it starts).
CSoundClockFollower g_clockFollower;
std::vector<std::uint8_t> g_correctedBytes;

// The sound track's end (callback thread reads; capture thread writes): sample frames written
// so far, and where the track ends, -1 while the capture loop has not said. Until it has, the
// device's buffers go on being written after the recording stopped: they hold sound from before
// the stop. s_trackClosed: nothing more is written, whatever has come.
std::atomic<std::int64_t> s_trackFrames{0};
std::atomic<std::int64_t> s_trackEnd{-1};
std::atomic<bool> s_trackClosed{false};
std::atomic<bool> s_deviceStarted{false};
// Deliveries on the steady clock (callback thread writes): the last one, the longest pause.
std::atomic<std::int64_t> s_lastDeliveryNs{0};
std::atomic<std::int64_t> s_longestGapNs{0};

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether a buffer the device returns now still belongs to the sound track.
bool TrackTakesMore() {
    if (g_recording.RecordingActive.load()) return true;
    if (s_trackClosed.load()) return false;
    const std::int64_t end = s_trackEnd.load();
    return end < 0 || s_trackFrames.load() < end;
}

std::uint32_t BlockAlign() {
    return g_recording.CaptureFormat.nBlockAlign == 0 ? 1 : g_recording.CaptureFormat.nBlockAlign;
}

// Appends `bytes` of `data`, no further than the track's end, and counts the frames.
void WriteToTrack(const std::uint8_t* data, std::uint32_t bytes) {
    const std::uint32_t blockAlign = BlockAlign();
    if (const std::int64_t end = s_trackEnd.load(); end >= 0) {
        const std::int64_t room = std::max<std::int64_t>(0, end - s_trackFrames.load()) * blockAlign;
        bytes = std::uint32_t(std::min<std::int64_t>(bytes, room));
    }
    if (bytes == 0) return;
    DataFromSoundIn(CBuffer(const_cast<std::uint8_t*>(data), bytes));
    s_trackFrames += bytes / blockAlign;
}

// Silence up to the track's end (the device is closed: nothing else writes).
void PadTrackTo(std::int64_t endFrames) {
    const std::uint32_t blockAlign = BlockAlign();
    // Unsigned 8-bit samples are silent at their middle.
    std::vector<std::uint8_t> silence(std::size_t(g_recording.SamplesPerBuffer) * blockAlign,
                                      g_recording.CaptureFormat.wBitsPerSample == 8 ? 0x80 : 0x00);
    while (s_trackFrames.load() < endFrames && g_recording.SoundFile.load() && !SoundTrackWriteFailed()) {
        const std::int64_t frames =
            std::min<std::int64_t>(g_recording.SamplesPerBuffer, endFrames - s_trackFrames.load());
        WriteToTrack(silence.data(), std::uint32_t(frames) * blockAlign);
    }
}

// The recording clock's unpaused milliseconds now, or -1 while it does not run.
std::int64_t RecordingClockNow() {
    const std::int64_t origin = g_recording.RecordingClockOrigin.load(std::memory_order_relaxed);
    if (origin < 0) return -1;
    return std::int64_t(std::uint32_t(platform::TimeGetTime() - std::uint32_t(origin)));
}

// A full buffer on its way to the sound track, with the frames the clock follower drops or
// repeats.
void WriteFollowingTheClock(const CBuffer& buffer) {
    const std::uint32_t blockAlign = BlockAlign();
    const std::uint32_t frames = buffer.m_dwLength / blockAlign;
    const std::int32_t correction = g_clockFollower.Correction(frames, RecordingClockNow());
    if (correction == 0 || frames * blockAlign != buffer.m_dwLength) {
        WriteToTrack(buffer.m_pData, buffer.m_dwLength);
        return;
    }
    ApplyFrameCorrection(buffer.m_pData, frames, blockAlign, correction, g_correctedBytes);
    WriteToTrack(g_correctedBytes.data(), std::uint32_t(g_correctedBytes.size()));
}

std::atomic<bool> s_soundTrackWriteFailed{false};

void ReleaseBuffer(wavein::WAVEHDR* header) {
    delete[] reinterpret_cast<std::uint8_t*>(header->lpData);
    delete header;
}

}   // namespace

std::string SoundTrackPath() { return WorkFolderFile(CRegSettings().Read(key::AVIFileName), kSoundTrackFileName); }

bool InitAudioRecording() {
    OutputDebugString("InitAudioRecording Started\n");
    g_recording.QueuedBufferCount = 0;
    g_recording.WaveInDevice = nullptr;
    g_recording.SamplesPerBuffer = 1000;
    // The previous recording's device is closed (its callbacks are over): this one's buffers
    // count again.
    g_recording.AudioStopping = false;
    s_soundTrackWriteFailed = false;
    s_trackFrames = 0;
    s_trackEnd = -1;
    s_trackClosed = false;
    s_deviceStarted = false;
    LoadCaptureFormat();
    auto* file = new (std::nothrow) CSoundFile(SoundTrackPath(), &g_recording.CaptureFormat);
    if (!file || !file->IsOpen()) OutputDebugString("InitAudioRecording : Error Creating Sound File");
    delete g_recording.SoundFile.exchange(file);
    OutputDebugString("InitAudioRecording Ended\n");
    return true;
}

bool StartAudioRecording(const platform::avi::WAVEFORMATEX* format) {
    OutputDebugString("StartAudioRecording Started\n");
    if (format) g_recording.CaptureFormat = *format;
    g_clockFollower.Reset(g_recording.CaptureFormat.nSamplesPerSec);
    CRegSettings settings;
    const std::int32_t position = std::int32_t(settings.Read(key::SoundDevice));
    const std::int32_t deviceId = SoundDeviceIdAt(position);

    wavein::HWAVEIN device = nullptr;
    wavein::MMRESULT result = wavein::WaveInOpen(&device, std::uint32_t(deviceId), &g_recording.CaptureFormat,
                                                 &OnWIM_DATA, 0, wavein::CALLBACK_FUNCTION);
    g_recording.WaveInDevice = device;
    if (result == wavein::MMSYSERR_NOERROR) {
        for (int i = 0; i < 3; ++i) AddInputBufferToQueue();
        result = wavein::WaveInStart(device);
    }
    if (result != wavein::MMSYSERR_NOERROR) {
        WaveInErrorMsg(result, "Error in StartAudioRecording()");
        OutputDebugString("Error in StartAudioRecording()");
        return false;
    }
    s_lastDeliveryNs = SteadyNs();
    s_longestGapNs = 0;
    s_deviceStarted = true;
    OutputDebugString("StartAudioRecording Ended\n");
    return true;
}

std::int32_t AddInputBufferToQueue() {
    auto* header = new (std::nothrow) wavein::WAVEHDR{};
    if (!header) return 0;
    // The block belongs to the header from here on; the buffer only allocates it.
    CBuffer block(g_recording.SamplesPerBuffer * g_recording.CaptureFormat.nBlockAlign, false);
    header->lpData = reinterpret_cast<char*>(block.m_pData);
    header->dwBufferLength = block.m_dwLength;

    const wavein::HWAVEIN device = g_recording.WaveInDevice;
    wavein::MMRESULT result = wavein::WaveInPrepareHeader(device, header, sizeof *header);
    if (result != wavein::MMSYSERR_NOERROR) {
        WaveInErrorMsg(result, "in AddInputBufferToQueue()");
    } else {
        result = wavein::WaveInAddBuffer(device, header, sizeof *header);
        if (result != wavein::MMSYSERR_NOERROR) WaveInErrorMsg(result, "Error in AddInputBufferToQueue()");
    }
    if (result != wavein::MMSYSERR_NOERROR) {
        ReleaseBuffer(header);
        return g_recording.QueuedBufferCount;
    }
    return g_recording.QueuedBufferCount++;
}

void OnWIM_DATA(wavein::HWAVEIN device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                std::uintptr_t param2) {
    if (message != wavein::WIM_DATA) return;
    auto* header = reinterpret_cast<wavein::WAVEHDR*>(param1);
    if (g_recording.AudioStopping) {
        // The reset hands back the queued buffers, when the stop came from this callback only
        // after the device is closed: they have left the device and are only freed.
        ReleaseBuffer(header);
        --g_recording.QueuedBufferCount;
        return;
    }
    wavein::MMRESULT result = wavein::WaveInUnprepareHeader(device, header, sizeof *header);
    if (result != wavein::MMSYSERR_NOERROR) {
        WaveInErrorMsg(result, "in OnWIM_DATA()");
        return;
    }
    if (TrackTakesMore()) {
        const std::int64_t now = SteadyNs();
        s_longestGapNs = std::max(s_longestGapNs.load(), now - s_lastDeliveryNs.exchange(now));
        // While input runs the device returns only full buffers.
        const CBuffer buffer(header->lpData, header->dwBufferLength);
        if (!g_recording.RecordingPaused.load()) WriteFollowingTheClock(buffer);
        result = wavein::WaveInPrepareHeader(device, header, sizeof *header);
        if (result == wavein::MMSYSERR_NOERROR) result = wavein::WaveInAddBuffer(device, header, sizeof *header);
        if (result == wavein::MMSYSERR_NOERROR) return;
        WaveInErrorMsg(result, "in OnWIM_DATA()");
    }
    ReleaseBuffer(header);
    --g_recording.QueuedBufferCount;
}

void DataFromSoundIn(const CBuffer& buffer) {
    CSoundFile* file = g_recording.SoundFile;
    if (!file) return;
    if (file->Write(buffer)) return;
    s_soundTrackWriteFailed = true;
    StopAudioRecording();
    ClearAudioFile();
    OutputDebugString("DataFromSoundIn : Error Writing Sound File");
}

bool SoundTrackWriteFailed() { return s_soundTrackWriteFailed; }

namespace {

// Waits until the device has delivered the sound up to the track's end `endFrames`, or it has
// gone quiet, or the limit has passed.
void TakeSoundUpTo(std::int64_t endFrames) {
    s_trackEnd = endFrames;
    const auto begin = std::chrono::steady_clock::now();
    const auto quiet =
        std::max<std::chrono::nanoseconds>(kQuietLeast, 2 * std::chrono::nanoseconds(s_longestGapNs.load()));
    auto wanted = [&] {
        return s_trackFrames.load() < endFrames && g_recording.SoundFile.load() && !SoundTrackWriteFailed();
    };
    while (wanted() && std::chrono::steady_clock::now() - begin < kEndWaitLimit &&
           std::chrono::nanoseconds(SteadyNs() - s_lastDeliveryNs.load()) < quiet)
        std::this_thread::sleep_for(kDrainStep);
    platform::OutputDebugStringF(
        "StopAudioRecording : %lld of %lld sample frames came, after %lld ms\n",
        static_cast<long long>(s_trackFrames.load()), static_cast<long long>(endFrames),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count()));
}

void StopSequence(std::optional<std::uint64_t> endMs);

}   // namespace

void StopAudioRecording() { StopSequence(std::nullopt); }

void StopAudioRecordingAt(std::uint64_t endMs) { StopSequence(endMs); }

namespace {

void StopSequence(std::optional<std::uint64_t> endMs) {
    OutputDebugString("StopAudioRecording Started\n");
    // The track's end in sample frames, -1 for none; the recording's time is the unpaused time,
    // as the track's is. (A plain number: GCC takes an optional here for uninitialised.)
    const std::int64_t endFrames =
        endMs && s_deviceStarted.load() ? std::int64_t(*endMs * g_recording.CaptureFormat.nSamplesPerSec / 1000) : -1;
    if (endFrames >= 0) TakeSoundUpTo(endFrames);
    s_trackClosed = true;
    // Buffers that come back now are only released (the recording has stopped): once all of
    // them are back there is nothing left to wait for.
    const auto drained = std::chrono::steady_clock::now() + kDrainTime;
    while (g_recording.QueuedBufferCount.load() > 0 && std::chrono::steady_clock::now() < drained)
        std::this_thread::sleep_for(kDrainStep);
    g_recording.AudioStopping = true;
    const wavein::HWAVEIN device = g_recording.WaveInDevice;
    wavein::MMRESULT result = wavein::WaveInReset(device);
    if (result != wavein::MMSYSERR_NOERROR) {
        WaveInErrorMsg(result, "in Stop()");
        return;
    }
    OutputDebugString("StopAudioRecording After waveInReset\n");
    result = wavein::WaveInStop(device);
    if (result != wavein::MMSYSERR_NOERROR) {
        WaveInErrorMsg(result, "Error in StopAudioRecording() (WaveinStop)");
        return;
    }
    OutputDebugString("StopAudioRecording After waveInStop\n");
    result = wavein::WaveInClose(device);
    if (result != wavein::MMSYSERR_NOERROR) {
        WaveInErrorMsg(result, "Error in StopAudioRecording() (WaveinClose)");
        return;
    }
    OutputDebugString("StopAudioRecording After waveInClose\n");
    // Nothing of the device runs any more: what did not come is silence.
    if (endFrames >= 0) PadTrackTo(endFrames);
    if (g_recording.QueuedBufferCount != 0) OutputDebugString("StopAudioRecording : Audio buffers still in queue!");
    OutputDebugString("StopAudioRecording Ended\n");
}

}   // namespace

void ClearAudioFile() {
    OutputDebugString("ClearAudioFile Started\n");
    // Taken, not just read: a failed write on the callback thread and the capture thread's own
    // end may both come here.
    delete g_recording.SoundFile.exchange(nullptr);
}

std::string GetTempWavePath() {
    OutputDebugString("GetTempWavePath Started\n");
    std::string path = SoundTrackPath();
    OutputDebugString("GetTempWavePath Ended\n");
    return path;
}

void WaveInErrorMsg(wavein::MMRESULT error, const char* context) {
    char text[256];
    wavein::WaveInGetErrorText(error, text, sizeof text);
    platform::OutputDebugStringF("WaveInErrorMsg : %s %s", text, context);
}
