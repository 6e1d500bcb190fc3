#pragma once
// Wave input over ALSA, in the manner of the multimedia wave-input interface: the capture
// devices of this machine by number, their names and format capabilities, and an open device
// that fills the buffers queued to it and hands each back through a function callback.
//
// Devices, in this order (see WaveInDevices.h): the desktop's "default" PCM when it opens for
// capture, then every capture device of every sound card. Numbers run from 0 and follow that
// order; they are worked out anew on every call, so a card that comes or goes shifts them.
//
// An open device has two threads of its own: one reads ALSA and fills the queued buffers, the
// other calls the callback (WIM_OPEN, then WIM_DATA per returned buffer in queue order, then
// WIM_CLOSE). The callback may call any WaveIn function, including reset, stop and close of
// its own device; calls on a handle that has been closed fail with MMSYSERR_INVALHANDLE.
// WaveInClose, called from any other thread, returns once every notification (WIM_CLOSE
// included) has been delivered, so nothing of the device runs after it.
//
// Thread-safety: every function may be called from any thread.

#include "platform/avi/Avi.h"

#include <cstddef>
#include <cstdint>

namespace platform::audio {

using avi::WAVEFORMATEX;
using MMRESULT = std::uint32_t;

// Result codes.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;         // unspecified failure
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;   // no device with that number
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;     // the device is in use
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;   // no open device with that handle
constexpr MMRESULT MMSYSERR_NODRIVER = 6;      // the device cannot be reached
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_BADERRNUM = 9;   // no such result code
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;      // the device cannot record that format
constexpr MMRESULT WAVERR_STILLPLAYING = 33;   // the device still holds buffers
constexpr MMRESULT WAVERR_UNPREPARED = 34;     // the buffer is not prepared

// Callback messages.
constexpr std::uint32_t WIM_OPEN = 0x3BE;
constexpr std::uint32_t WIM_CLOSE = 0x3BF;
constexpr std::uint32_t WIM_DATA = 0x3C0;   // param1: the returned WAVEHDR*

// Open flags.
constexpr std::uint32_t CALLBACK_NULL = 0x00000;
constexpr std::uint32_t CALLBACK_FUNCTION = 0x30000;

// Capability flags: the twelve standard PCM formats (rate 1 = 11.025, 2 = 22.05, 4 = 44.1 kHz;
// M/S mono or stereo; 08/16 bits per sample).
constexpr std::uint32_t WAVE_FORMAT_1M08 = 0x0001;
constexpr std::uint32_t WAVE_FORMAT_1S08 = 0x0002;
constexpr std::uint32_t WAVE_FORMAT_1M16 = 0x0004;
constexpr std::uint32_t WAVE_FORMAT_1S16 = 0x0008;
constexpr std::uint32_t WAVE_FORMAT_2M08 = 0x0010;
constexpr std::uint32_t WAVE_FORMAT_2S08 = 0x0020;
constexpr std::uint32_t WAVE_FORMAT_2M16 = 0x0040;
constexpr std::uint32_t WAVE_FORMAT_2S16 = 0x0080;
constexpr std::uint32_t WAVE_FORMAT_4M08 = 0x0100;
constexpr std::uint32_t WAVE_FORMAT_4S08 = 0x0200;
constexpr std::uint32_t WAVE_FORMAT_4M16 = 0x0400;
constexpr std::uint32_t WAVE_FORMAT_4S16 = 0x0800;

// The flag of one standard format; 0 for any other.
std::uint32_t StandardFormatFlag(std::uint32_t samplesPerSec, std::uint16_t channels, std::uint16_t bitsPerSample);

constexpr std::size_t MAXPNAMELEN = 32;

struct WAVEINCAPS {
    std::uint16_t wMid = 0;   // 0: no manufacturer registry here
    std::uint16_t wPid = 0;
    std::uint32_t vDriverVersion = 0;   // the ALSA library's version (major << 8 | minor)
    char szPname[MAXPNAMELEN] = {};     // UTF-8, NUL-terminated: at most 31 bytes of name
    std::uint32_t dwFormats = 0;        // WAVE_FORMAT_* the device records, probed
    std::uint16_t wChannels = 0;        // 1 mono, 2 stereo
    std::uint16_t wReserved1 = 0;
};

// Buffer header flags.
constexpr std::uint32_t WHDR_DONE = 0x01;   // the device has returned the buffer
constexpr std::uint32_t WHDR_PREPARED = 0x02;
constexpr std::uint32_t WHDR_INQUEUE = 0x10;   // the device holds the buffer

struct WAVEHDR {
    char* lpData = nullptr;
    std::uint32_t dwBufferLength = 0;
    std::uint32_t dwBytesRecorded = 0;   // set by the device when it returns the buffer
    std::uintptr_t dwUser = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    std::uintptr_t reserved = 0;
};

struct WaveInHandle;
using HWAVEIN = WaveInHandle*;   // an opaque number; never dereferenced

using WaveInProc = void (*)(HWAVEIN device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                            std::uintptr_t param2);

// The number of capture devices now.
std::uint32_t WaveInGetNumDevs();
// Name and probed format capabilities of device `deviceId` (opens it briefly).
MMRESULT WaveInGetDevCaps(std::uint32_t deviceId, WAVEINCAPS* caps, std::uint32_t capsSize);

// Opens device `deviceId` for `format` (PCM, 8 or 16 bits, 1 or 2 channels, the exact rate).
// With CALLBACK_FUNCTION, `callback` gets every notification with `instance`.
MMRESULT WaveInOpen(HWAVEIN* device, std::uint32_t deviceId, const WAVEFORMATEX* format, WaveInProc callback,
                    std::uintptr_t instance, std::uint32_t flags);
// Closes it: WAVERR_STILLPLAYING while it holds a buffer (reset first).
MMRESULT WaveInClose(HWAVEIN device);

MMRESULT WaveInPrepareHeader(HWAVEIN device, WAVEHDR* header, std::uint32_t headerSize);
// WAVERR_STILLPLAYING while the device holds the buffer.
MMRESULT WaveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, std::uint32_t headerSize);
// Queues a prepared buffer; the device returns it full (WIM_DATA) in queue order.
MMRESULT WaveInAddBuffer(HWAVEIN device, WAVEHDR* header, std::uint32_t headerSize);

// Starts input. While no buffer is queued, input goes on into ALSA's own buffer (about half a
// second); past that the oldest sound is lost.
MMRESULT WaveInStart(HWAVEIN device);
// Stops input; a partly filled buffer is returned (its dwBytesRecorded says how much), empty
// ones stay queued.
MMRESULT WaveInStop(HWAVEIN device);
// Stops input and returns every queued buffer, marked done.
MMRESULT WaveInReset(HWAVEIN device);

// The text for a result code (cut to textSize, NUL-terminated); MMSYSERR_BADERRNUM for an
// unknown code.
MMRESULT WaveInGetErrorText(MMRESULT error, char* text, std::uint32_t textSize);

}   // namespace platform::audio
