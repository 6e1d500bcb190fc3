#pragma once
// Sound capture of a recording, as the frame capture loop calls it: InitAudioRecording and
// StartAudioRecording before the first frame; GetTempWavePath, StopAudioRecording and
// ClearAudioFile after the last.
//
// For now these are stand-ins: they record no sound. Each only notes its call in the debug
// output, and GetTempWavePath sets the recorder's intermediate sound path, so the capture loop
// and the save step run their sound path unchanged.
//
// Thread-safety: called on the capture thread only.

#include "platform/avi/Avi.h"

class CRecorder;

// The PCM format of the sound device and the sound file (44.1 kHz, stereo, 16-bit until the
// format is loaded from the settings).
extern platform::avi::WAVEFORMATEX CaptureFormat;

bool InitAudioRecording();
bool StartAudioRecording(const platform::avi::WAVEFORMATEX& format);
void GetTempWavePath(CRecorder* recorder);
void StopAudioRecording();
void ClearAudioFile();
