#pragma once
// Sound capture of a recording: a wave-input device fills a ring of three buffers; its
// callback appends each filled buffer to "~Record001.wav" and hands it back, or, while the
// recording is paused, only hands it back. On the way, single sample frames are dropped or
// repeated so that the sound keeps to the recording clock the capture loop publishes
// (SoundClockFollower.h). After the recording stops, the buffers the device still returns
// hold sound from before the stop: they are written on until the track is as long as the
// picture (StopAudioRecordingAt). The frame capture loop calls InitAudioRecording and
// StartAudioRecording before its first frame, and GetTempWavePath, StopAudioRecordingAt and
// ClearAudioFile after its last.
//
// Thread-safety: InitAudioRecording, StartAudioRecording, GetTempWavePath, StopAudioRecording
// and ClearAudioFile run on the capture thread; OnWIM_DATA and DataFromSoundIn on the device's
// callback thread (which also runs the stop sequence after a failed write). The state below
// is one value per name without a lock, each written as its comment says.

#include "audio/AudioFormat.h"
#include "common/RecordingState.h"
#include "platform/audio/WaveIn.h"

#include <atomic>
#include <cstdint>
#include <string>

class CBuffer;
class CSoundFile;

// The state lives in the recording state (g_recording): WaveInDevice, the open device, none
// before it is opened (capture thread writes); SamplesPerBuffer, 1000 (capture thread writes);
// QueuedBufferCount, buffers handed to the device and not yet released (counted up on the
// capture thread before input starts, down on the callback thread); AudioStopping, set by the
// stop sequence, from then on returned buffers are ignored; SoundFile, the WAV writer of the
// current recording, or null.

// Resets the state, loads CaptureFormat and creates the WAV file. Always true.
bool InitAudioRecording();
// Opens the chosen device for `format` (copied into CaptureFormat when given), queues three
// buffers and starts input. False when the device cannot be opened or started.
bool StartAudioRecording(const platform::avi::WAVEFORMATEX* format);
// Queues one more buffer: QueuedBufferCount before the increase on success, unchanged on
// failure, 0 when no header could be had.
std::int32_t AddInputBufferToQueue();
// The device callback.
void OnWIM_DATA(platform::audio::HWAVEIN device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                std::uintptr_t param2);
// Appends one filled buffer to SoundFile; a failed write ends sound capture.
void DataFromSoundIn(const CBuffer& buffer);
// Sound capture of this recording ended because the sound track could not be written (the
// disk is full): the rest of the recording would be silent. Thread-safe.
bool SoundTrackWriteFailed();
// The stop sequence: up to 500 ms for the buffers in the ring to come back (no longer than
// until all are back), then reset, stop, close.
void StopAudioRecording();
// The same at the end of a recording whose picture lasts `endMs` milliseconds (pauses left
// out): first the sound the device still holds is taken (sound from before the stop, which a
// sound server delivering in large blocks holds for seconds), until the track reaches that
// length, the device has gone quiet, or 3 s have passed; the track is then cut or filled with
// silence to that length.
void StopAudioRecordingAt(std::uint64_t endMs);
// Finishes the WAV file and drops the writer.
void ClearAudioFile();
// The intermediate sound path of the recording (the file InitAudioRecording created), which
// the capture loop stores as the recorder's.
std::string GetTempWavePath();
// Debug output of a device failure: "WaveInErrorMsg : <error text> <context>".
void WaveInErrorMsg(platform::audio::MMRESULT error, const char* context);

// Where the WAV file of a recording goes: the work folder (with the folder of key::AVIFileName
// as fallback) + "~Record001.wav".
std::string SoundTrackPath();
