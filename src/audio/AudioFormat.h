#pragma once
// What a sound-quality label such as "44.1 kHz, stereo, 16-bit" means: its sample rate,
// channel count and sample width, and the PCM format the device is opened with and the WAV
// file carries.
//
// Thread-safety: LoadCaptureFormat and the values below belong to the capture thread (the
// device callback reads CaptureFormat only while capture runs, after it was loaded).
// ParseAudioProperties may be called from any thread.

#include "common/RecordingState.h"
#include "platform/avi/Avi.h"

#include <cstdint>
#include <string>

// The PCM format of the sound device and the sound file, CaptureFormat, and the values of the
// last parse, LastSampleRate, LastChannels and LastBitsPerSample (8000 Hz, 2 channels, 16 bits
// before the first), live in the recording state (g_recording).

// Splits the label at its commas (one character after each comma is skipped, whatever it is)
// and writes an output only when its token is one of the words of its place, letter case
// ignored; otherwise that output keeps what the caller had in it.
void ParseAudioProperties(const std::string& label, std::int32_t& sampleRate, std::int32_t& channels,
                          std::int32_t& bits);

// Reads key::AudioProperties (with its default, the best quality), parses it into
// the last parsed values and rewrites every field of CaptureFormat from them.
void LoadCaptureFormat();
