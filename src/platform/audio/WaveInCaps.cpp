// Device count, capabilities and error texts of wave input.

#include "platform/audio/WaveIn.h"
#include "platform/audio/WaveInDevices.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstring>

namespace platform::audio {

std::uint32_t WaveInGetNumDevs() { return std::uint32_t(ListCaptureDevices().size()); }

MMRESULT WaveInGetDevCaps(std::uint32_t deviceId, WAVEINCAPS* caps, std::uint32_t capsSize) {
    if (!caps || capsSize < sizeof(WAVEINCAPS)) return MMSYSERR_INVALPARAM;
    const std::vector<CaptureDevice> devices = ListCaptureDevices();
    if (deviceId >= devices.size()) return MMSYSERR_BADDEVICEID;
    const CaptureDevice& device = devices[deviceId];
    // A device that is busy right now is still there: it is listed, with no format it could
    // be seen to record.
    const ProbedCapabilities probed = ProbeCaptureFormats(device.alsaName);

    *caps = WAVEINCAPS{};
    unsigned major = 0, minor = 0;
    std::sscanf(snd_asoundlib_version(), "%u.%u", &major, &minor);
    caps->vDriverVersion = (major << 8) | (minor & 0xFF);
    const std::string name = CutToNameField(device.name);
    std::memcpy(caps->szPname, name.data(), name.size());
    caps->dwFormats = probed.formats;
    caps->wChannels = probed.channels;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInGetErrorText(MMRESULT error, char* text, std::uint32_t textSize) {
    if (!text || textSize == 0) return MMSYSERR_INVALPARAM;
    const char* message = nullptr;
    switch (error) {
    case MMSYSERR_NOERROR: message = "The command completed successfully."; break;
    case MMSYSERR_ERROR: message = "The sound device reported an unspecified error."; break;
    case MMSYSERR_BADDEVICEID: message = "There is no sound input device with that number."; break;
    case MMSYSERR_ALLOCATED: message = "The sound input device is in use by another program."; break;
    case MMSYSERR_INVALHANDLE: message = "The sound input device is not open."; break;
    case MMSYSERR_NODRIVER: message = "The sound input device cannot be reached."; break;
    case MMSYSERR_NOMEM: message = "There is not enough memory for the sound input device."; break;
    case MMSYSERR_INVALFLAG: message = "An invalid flag was given to the sound input device."; break;
    case MMSYSERR_INVALPARAM: message = "An invalid parameter was given to the sound input device."; break;
    case WAVERR_BADFORMAT: message = "The sound input device cannot record in this format."; break;
    case WAVERR_STILLPLAYING: message = "The sound input device still holds buffers."; break;
    case WAVERR_UNPREPARED: message = "The sound buffer was not prepared."; break;
    default: break;
    }
    if (!message) {
        std::snprintf(text, textSize, "Unknown sound input error %u.", unsigned(error));
        return MMSYSERR_BADERRNUM;
    }
    std::snprintf(text, textSize, "%s", message);
    return MMSYSERR_NOERROR;
}

}   // namespace platform::audio

#include "platform/audio/WaveInCatalogue.h"

namespace platform::audio {

namespace {

class SystemCatalogue final : public WaveInCatalogue {
public:
    std::uint32_t GetNumDevs() const override { return WaveInGetNumDevs(); }
    MMRESULT GetDevCaps(std::uint32_t deviceId, WAVEINCAPS& caps) const override {
        return WaveInGetDevCaps(deviceId, &caps, sizeof caps);
    }
    std::string LongName(std::uint32_t deviceId) const override {
        const std::vector<CaptureDevice> devices = ListCaptureDevices();
        if (deviceId >= devices.size() || CutToNameField(devices[deviceId].name) == devices[deviceId].name) return {};
        return devices[deviceId].name;
    }
};

}   // namespace

const WaveInCatalogue& SystemWaveInDevices() {
    static const SystemCatalogue catalogue;
    return catalogue;
}

}   // namespace platform::audio
