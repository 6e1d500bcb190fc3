#pragma once
// The ALSA library as this layer uses it: its own error messages (printed on stderr by
// default, e.g. for every PCM that fails to open while devices are listed) go to the debug
// output instead.
//
// Thread-safety: may be called from any thread; installs once per process.

namespace platform::audio {

void InstallAlsaErrorHandler();

}   // namespace platform::audio
