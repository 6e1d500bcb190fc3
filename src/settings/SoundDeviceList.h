#pragma once
// The wave-input devices the settings page offers: SoundDeviceIds[n] is the device number
// whose name is entry n of the page's sound-device list; the sound capture turns the stored
// list position into a device number through it.
//
// Thread-safety: built on the user-interface thread while no recording runs; the recording
// side reads it afterwards (its thread is started after the build).

#include "platform/audio/WaveInCatalogue.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kSoundDeviceIdsCapacity = 15;

// Device numbers in list order; entries past SoundDeviceCount keep what they held.
extern std::int32_t SoundDeviceIds[kSoundDeviceIdsCapacity];
// Entries filled by the last build (0 before the first).
extern int SoundDeviceCount;

// Fills SoundDeviceIds from the devices of this machine and yields the accepted names in
// order: a device is left out when an accepted name begins with its name (letter case
// ignored). At most kSoundDeviceIdsCapacity names: later devices are not offered.
std::vector<std::string> BuildSoundDeviceList();
// The same over another catalogue (tests put their own devices here).
std::vector<std::string> BuildSoundDeviceList(const platform::audio::WaveInCatalogue& devices);

// The device number for a stored key::SoundDevice list position. Builds the list first when no
// build has run in this process (a recording made without the settings page). A position
// outside the list gives device 0, the first device listed (the desktop's default).
std::int32_t SoundDeviceIdAt(std::int32_t position);
