#pragma once
// Sound capture of a recording, as the frame capture loop calls it: InitAudioRecording and
// StartAudioRecording before the first frame; GetTempWavePath, StopAudioRecording and
// ClearAudioFile after the last.
//
// For now these are stand-ins: they record no sound. Each only notes its call in the debug
// output, and GetTempWavePath gives the intermediate sound path, which the capture loop stores
// as the recorder's, so the capture loop and the save step run their sound path unchanged.
//
// Thread-safety: called on the capture thread only.

#include "platform/avi/Avi.h"

#include <string>

// The PCM format of the sound device and the sound file (44.1 kHz, stereo, 16-bit until the
// format is loaded from the settings).
extern platform::avi::WAVEFORMATEX CaptureFormat;

bool InitAudioRecording();
bool StartAudioRecording(const platform::avi::WAVEFORMATEX& format);
// The intermediate sound file: the work folder (the folder of "AVIFileName" as fallback) +
// "/~Record001.wav".
std::string GetTempWavePath();
void StopAudioRecording();
void ClearAudioFile();
