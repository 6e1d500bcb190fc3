#pragma once
// The wave-input devices as a list builder asks for them: how many, and each one's
// capabilities. An interface so that a test can put devices of its own in place of the
// machine's (to have two with one name, or more than a list can hold).
//
// Thread-safety: the system catalogue may be used from any thread.

#include "platform/audio/WaveIn.h"

#include <cstdint>
#include <string>

namespace platform::audio {

class WaveInCatalogue {
public:
    virtual ~WaveInCatalogue() = default;
    virtual std::uint32_t GetNumDevs() const = 0;
    virtual MMRESULT GetDevCaps(std::uint32_t deviceId, WAVEINCAPS& caps) const = 0;
    // The device's whole name where the caps' name field is too short for it; "" otherwise.
    virtual std::string LongName(std::uint32_t) const { return {}; }
};

// WaveInGetNumDevs and WaveInGetDevCaps.
const WaveInCatalogue& SystemWaveInDevices();

}   // namespace platform::audio
