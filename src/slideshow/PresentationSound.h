#pragma once
// The presentation's own sound in a recording: when the stored sound device is one of the
// routed entries ("Presentation sound", "Microphone and presentation sound"), the route is set
// up before the office starts, so that the office plays into it, and held until the recording
// is done.
//
// Thread-safety: main thread.

#include "platform/pulse/PresentationSoundRoute.h"

#include <memory>

// The route the stored choice asks for, or none (sound off, a device of its own, or the sound
// server refused: then the recording goes on and records what that source gives).
std::unique_ptr<platform::pulse::PresentationSoundRoute> RoutePresentationSound();
