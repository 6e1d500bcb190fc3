#pragma once
// The wave-input devices as the settings page shows them.
// Thread-safety: user-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

// Builds the sound device table and yields the device names in list order.
std::vector<std::string> ListSoundDevices();
// The standard wave-format flags of device number `device`; false when it cannot be asked.
bool SoundDeviceFormats(int device, std::uint32_t& formats);
