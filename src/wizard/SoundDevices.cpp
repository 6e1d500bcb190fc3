#include "wizard/SoundDevices.h"

std::vector<std::string> ListSoundDevices() { return {}; }

bool SoundDeviceFormats(int, std::uint32_t&) { return false; }
