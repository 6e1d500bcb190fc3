#include "audio/AudioCapture.h"

#include "common/WorkFolder.h"
#include "platform/debug/DebugOutput.h"
#include "settings/RegSettings.h"

platform::avi::WAVEFORMATEX CaptureFormat = [] {
    platform::avi::WAVEFORMATEX format;
    format.wFormatTag = 1;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    return format;
}();

bool InitAudioRecording() {
    platform::OutputDebugString("InitAudioRecording Started\n");
    platform::OutputDebugString("InitAudioRecording Ended\n");
    return true;
}

bool StartAudioRecording(const platform::avi::WAVEFORMATEX& format) {
    platform::OutputDebugString("StartAudioRecording Started\n");
    CaptureFormat = format;
    platform::OutputDebugString("StartAudioRecording Ended\n");
    return true;
}

std::string GetTempWavePath() {
    platform::OutputDebugString("GetTempWavePath Started\n");
    std::string path =
        WorkFolderFile(CRegSettings().ReadString(kSectionFileProperties, "AVIFileName", ""), kSoundTrackFileName);
    platform::OutputDebugString("GetTempWavePath Ended\n");
    return path;
}

void StopAudioRecording() {
    platform::OutputDebugString("StopAudioRecording Started\n");
    platform::OutputDebugString("StopAudioRecording Ended\n");
}

void ClearAudioFile() { platform::OutputDebugString("ClearAudioFile Started\n"); }
