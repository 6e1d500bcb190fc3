#pragma once
// The capture devices that wave input numbers, and what each can record.
//
// The list is what a user picks a microphone from, each physical input once:
//   0. "default", when it opens for capture: the desktop's sound server (PulseAudio or
//      PipeWire through their ALSA plugins) or whatever the user made the default.
//   1... for every sound card (in card order), every PCM device with a capture stream (in
//      device order), as "plughw:CARD=<id>,DEV=<n>": the card's own input with ALSA's rate and
//      format conversion, so that all twelve standard formats can be asked of it.
//   then, while a desktop sound server answers (and ALSA has its "pulse" PCM), "Presentation
//      sound" and "Microphone and presentation sound": the monitors of the sinks that
//      platform/pulse routes the presentation's own sound into.
// Nothing else: "hw", "sysdefault", "dsnoop", "front" and the like reach the same inputs under
// other names, and "pulse"/"pipewire" are what "default" is on a desktop.
//
// Thread-safety: every function may be called from any thread.

#include "platform/audio/WaveIn.h"
#include "platform/pulse/PresentationSoundRoute.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::audio {

struct CaptureDevice {
    std::string alsaName;   // what snd_pcm_open is given
    std::string name;       // what the user sees (cut to the caps' name field by the caller)
    pulse::RoutedSound routed = pulse::RoutedSound::None;   // a routed entry: the route to set up before recording
};

// The capture devices now, numbered by their position.
std::vector<CaptureDevice> ListCaptureDevices();

struct ProbedCapabilities {
    bool opened = false;          // false: busy or gone; the flags are then 0
    std::uint32_t formats = 0;    // WAVE_FORMAT_*
    std::uint16_t channels = 0;   // 1 or 2 (0 when it records nothing of ours)
};

// Opens the PCM for capture without blocking and asks, for each of the twelve standard formats,
// whether the hardware parameters allow it exactly (interleaved, U8 or S16_LE, that channel
// count, that rate without rounding).
ProbedCapabilities ProbeCaptureFormats(const std::string& alsaName);

// `name` cut to the caps' name field: at most MAXPNAMELEN - 1 bytes, never inside a UTF-8
// character.
std::string CutToNameField(const std::string& name);

}   // namespace platform::audio
