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

#include <chrono>
#include <thread>
#include <vector>

namespace wavein = platform::audio;
using platform::OutputDebugString;

namespace {

// Longer than the three buffers take at every rate a label can give (375 ms at 8000 Hz).
constexpr auto kDrainTime = std::chrono::milliseconds(500);
constexpr auto kDrainStep = std::chrono::milliseconds(2);

// The sound track on the recording's clock, and the bytes of the buffer it corrected (callback
// thread while the device runs; reset on the capture thread before it starts).
CSoundClockFollower g_clockFollower;
std::vector<std::uint8_t> g_correctedBytes;

// The recording clock's unpaused milliseconds now, or -1 while it does not run.
std::int64_t RecordingClockNow() {
    const std::int64_t origin = g_recording.RecordingClockOrigin.load(std::memory_order_relaxed);
    if (origin < 0) return -1;
    return std::int64_t(std::uint32_t(platform::TimeGetTime() - std::uint32_t(origin)));
}

// A full buffer on its way to the sound track, with the frames the clock follower drops or
// repeats.
void WriteFollowingTheClock(const CBuffer& buffer) {
    const std::uint32_t blockAlign = g_recording.CaptureFormat.nBlockAlign == 0 ? 1 : g_recording.CaptureFormat.nBlockAlign;
    const std::uint32_t frames = buffer.m_dwLength / blockAlign;
    const std::int32_t correction = g_clockFollower.Correction(frames, RecordingClockNow());
    if (correction == 0 || frames * blockAlign != buffer.m_dwLength) {
        DataFromSoundIn(buffer);
        return;
    }
    ApplyFrameCorrection(buffer.m_pData, frames, blockAlign, correction, g_correctedBytes);
    const CBuffer corrected(g_correctedBytes.data(), std::uint32_t(g_correctedBytes.size()));
    DataFromSoundIn(corrected);
}

std::atomic<bool> s_soundTrackWriteFailed{false};

void ReleaseBuffer(wavein::WAVEHDR* header) {
    delete[] reinterpret_cast<std::uint8_t*>(header->lpData);
    delete header;
}

}  // namespace

std::string SoundTrackPath() {
    return WorkFolderFile(CRegSettings().Read(key::AVIFileName), kSoundTrackFileName);
}

bool InitAudioRecording() {
    OutputDebugString("InitAudioRecording Started\n");
    g_recording.QueuedBufferCount = 0;
    g_recording.WaveInDevice = nullptr;
    g_recording.SamplesPerBuffer = 1000;
    // The previous recording's device is closed (its callbacks are over): this one's buffers
    // count again.
    g_recording.AudioStopping = false;
    s_soundTrackWriteFailed = false;
    LoadCaptureFormat();
    auto* file = new (std::nothrow) CSoundFile(SoundTrackPath(), &g_recording.CaptureFormat);
    if (!file || !file->IsOpen())
        OutputDebugString("InitAudioRecording : Error Creating Sound File");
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
    wavein::MMRESULT result = wavein::WaveInOpen(&device, std::uint32_t(deviceId), &g_recording.CaptureFormat, &OnWIM_DATA, 0,
                                                 wavein::CALLBACK_FUNCTION);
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
    if (g_recording.RecordingActive.load()) {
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

void StopAudioRecording() {
    OutputDebugString("StopAudioRecording Started\n");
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
    if (g_recording.QueuedBufferCount != 0) OutputDebugString("StopAudioRecording : Audio buffers still in queue!");
    OutputDebugString("StopAudioRecording Ended\n");
}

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
