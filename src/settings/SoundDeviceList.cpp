#include "settings/SoundDeviceList.h"

#include "platform/debug/DebugOutput.h"

#include <cctype>
#include <cstring>
#include <string_view>

using platform::audio::MMSYSERR_NOERROR;
using platform::audio::WAVEINCAPS;
using platform::audio::WaveInCatalogue;

std::int32_t SoundDeviceIds[kSoundDeviceIdsCapacity] = {};
int SoundDeviceCount = 0;

namespace {

bool g_bSoundDeviceListBuilt = false;

bool NameBeginsWith(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}   // namespace

std::vector<std::string> BuildSoundDeviceList() { return BuildSoundDeviceList(platform::audio::SystemWaveInDevices()); }

std::vector<std::string> BuildSoundDeviceList(const WaveInCatalogue& devices) {
    g_bSoundDeviceListBuilt = true;
    std::vector<std::string> accepted;
    const std::int64_t count = std::int32_t(devices.GetNumDevs());
    if (count <= 0) return accepted;
    int filled = 0;
    for (std::int64_t id = 0; id < count && filled < kSoundDeviceIdsCapacity; ++id) {
        WAVEINCAPS caps;
        if (devices.GetDevCaps(std::uint32_t(id), caps) != MMSYSERR_NOERROR) continue;
        std::string name(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
        if (std::string whole = devices.LongName(std::uint32_t(id)); !whole.empty()) name = whole;
        bool known = false;
        for (const std::string& earlier : accepted) known = known || NameBeginsWith(earlier, name);
        if (known) continue;
        accepted.push_back(name);
        SoundDeviceIds[filled++] = std::int32_t(id);
    }
    SoundDeviceCount = filled;
    return accepted;
}

std::int32_t SoundDeviceIdAt(std::int32_t position) {
    if (!g_bSoundDeviceListBuilt) BuildSoundDeviceList();
    if (position < 0 || position >= SoundDeviceCount) {
        platform::OutputDebugStringF("SoundDeviceIdAt : list position %d not offered, using the first device\n",
                                     int(position));
        return 0;
    }
    return SoundDeviceIds[position];
}
