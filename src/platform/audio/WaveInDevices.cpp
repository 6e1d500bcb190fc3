#include "platform/audio/WaveInDevices.h"

#include "platform/audio/AlsaLibrary.h"
#include "platform/pulse/SoundServer.h"

#include <alsa/asoundlib.h>

#include <map>
#include <memory>

namespace platform::audio {

namespace {

struct StandardFormat {
    std::uint32_t flag;
    unsigned rate;
    unsigned channels;
    snd_pcm_format_t format;
};

constexpr StandardFormat kStandardFormats[] = {
    {WAVE_FORMAT_1M08, 11025, 1, SND_PCM_FORMAT_U8},     {WAVE_FORMAT_1S08, 11025, 2, SND_PCM_FORMAT_U8},
    {WAVE_FORMAT_1M16, 11025, 1, SND_PCM_FORMAT_S16_LE}, {WAVE_FORMAT_1S16, 11025, 2, SND_PCM_FORMAT_S16_LE},
    {WAVE_FORMAT_2M08, 22050, 1, SND_PCM_FORMAT_U8},     {WAVE_FORMAT_2S08, 22050, 2, SND_PCM_FORMAT_U8},
    {WAVE_FORMAT_2M16, 22050, 1, SND_PCM_FORMAT_S16_LE}, {WAVE_FORMAT_2S16, 22050, 2, SND_PCM_FORMAT_S16_LE},
    {WAVE_FORMAT_4M08, 44100, 1, SND_PCM_FORMAT_U8},     {WAVE_FORMAT_4S08, 44100, 2, SND_PCM_FORMAT_U8},
    {WAVE_FORMAT_4M16, 44100, 1, SND_PCM_FORMAT_S16_LE}, {WAVE_FORMAT_4S16, 44100, 2, SND_PCM_FORMAT_S16_LE},
};

std::string FirstLine(const char* text) {
    std::string line = text ? text : "";
    const auto end = line.find('\n');
    return end == std::string::npos ? line : line.substr(0, end);
}

// What the default PCM is made of: its type ("pulse", "pipewire", ...) and its description.
void DescribeDefault(std::string& type, std::string& description) {
    snd_config_t* definition = nullptr;
    if (snd_config_update() < 0 || !snd_config) return;
    if (snd_config_search_definition(snd_config, "pcm", "default", &definition) < 0 || !definition) return;
    snd_config_t* node = nullptr;
    const char* text = nullptr;
    if (snd_config_search(definition, "type", &node) == 0 && snd_config_get_string(node, &text) == 0 && text)
        type = text;
    if (snd_config_search(definition, "hint.description", &node) == 0 && snd_config_get_string(node, &text) == 0)
        description = FirstLine(text);
    snd_config_delete(definition);
}

std::string DefaultDeviceName() {
    std::string type, description;
    DescribeDefault(type, description);
    if (type == "pulse") return "Default (PulseAudio)";
    if (type == "pipewire") return "Default (PipeWire)";
    if (type == "jack") return "Default (JACK)";
    // The stock descriptions speak of output ("Default ALSA Output ..."): not what a
    // microphone list should say.
    if (!description.empty() && description.find("Output") == std::string::npos) return "Default (" + description + ")";
    return "Default";
}

bool OpensForCapture(const std::string& alsaName) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, alsaName.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return false;
    snd_pcm_close(pcm);
    return true;
}

void AddCardDevices(std::vector<CaptureDevice>& devices) {
    std::map<std::string, int> namesSeen;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* ctl = nullptr;
        const std::string ctlName = "hw:" + std::to_string(card);
        if (snd_ctl_open(&ctl, ctlName.c_str(), 0) < 0) continue;
        snd_ctl_card_info_t* cardInfo = nullptr;
        snd_ctl_card_info_alloca(&cardInfo);
        if (snd_ctl_card_info(ctl, cardInfo) < 0) {
            snd_ctl_close(ctl);
            continue;
        }
        const std::string cardId = snd_ctl_card_info_get_id(cardInfo);
        std::string cardName = snd_ctl_card_info_get_name(cardInfo);
        // Two cards of the same make are still two microphones.
        if (const int seen = namesSeen[cardName]++; seen > 0) cardName += " (" + std::to_string(seen + 1) + ")";

        struct Pcm {
            int device;
            std::string name;
        };
        std::vector<Pcm> pcms;
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
            snd_pcm_info_t* pcmInfo = nullptr;
            snd_pcm_info_alloca(&pcmInfo);
            snd_pcm_info_set_device(pcmInfo, unsigned(device));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
            if (snd_ctl_pcm_info(ctl, pcmInfo) < 0) continue;   // playback only
            pcms.push_back({device, snd_pcm_info_get_name(pcmInfo)});
        }
        snd_ctl_close(ctl);

        for (const Pcm& pcm : pcms) {
            CaptureDevice entry;
            entry.alsaName = "plughw:CARD=" + cardId + ",DEV=" + std::to_string(pcm.device);
            // One input: the card's name; several: each says which.
            entry.name = pcms.size() == 1 || pcm.name.empty() ? cardName : cardName + ": " + pcm.name;
            devices.push_back(std::move(entry));
        }
    }
}

bool HasPulsePcm() {
    snd_config_t* definition = nullptr;
    if (snd_config_update() < 0 || !snd_config) return false;
    if (snd_config_search_definition(snd_config, "pcm", "pulse", &definition) < 0 || !definition) return false;
    snd_config_delete(definition);
    return true;
}

// The presentation's own sound, through the sinks of ours (made when a recording starts).
void AddRoutedDevices(std::vector<CaptureDevice>& devices) {
    if (!HasPulsePcm() || !pulse::SoundServerAnswers()) return;
    const std::pair<pulse::RoutedSound, const char*> routed[] = {
        {pulse::RoutedSound::Presentation, "Presentation sound"},
        {pulse::RoutedSound::PresentationAndMicrophone, "Microphone and presentation sound"},
    };
    for (const auto& [sound, name] : routed)
        devices.push_back({"pulse:DEVICE=" + pulse::RecordedSourceOf(sound), name, sound});
}

}   // namespace

std::vector<CaptureDevice> ListCaptureDevices() {
    InstallAlsaErrorHandler();
    std::vector<CaptureDevice> devices;
    if (OpensForCapture("default")) devices.push_back({"default", DefaultDeviceName()});
    AddCardDevices(devices);
    AddRoutedDevices(devices);
    return devices;
}

ProbedCapabilities ProbeCaptureFormats(const std::string& alsaName) {
    InstallAlsaErrorHandler();
    ProbedCapabilities caps;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, alsaName.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return caps;
    caps.opened = true;
    snd_pcm_hw_params_t* any = nullptr;
    snd_pcm_hw_params_t* trial = nullptr;
    snd_pcm_hw_params_alloca(&any);
    snd_pcm_hw_params_alloca(&trial);
    if (snd_pcm_hw_params_any(pcm, any) >= 0) {
        for (const StandardFormat& f : kStandardFormats) {
            snd_pcm_hw_params_copy(trial, any);
            if (snd_pcm_hw_params_set_rate_resample(pcm, trial, 1) < 0) continue;
            if (snd_pcm_hw_params_set_access(pcm, trial, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) continue;
            if (snd_pcm_hw_params_set_format(pcm, trial, f.format) < 0) continue;
            if (snd_pcm_hw_params_set_channels(pcm, trial, f.channels) < 0) continue;
            if (snd_pcm_hw_params_test_rate(pcm, trial, f.rate, 0) < 0) continue;
            caps.formats |= f.flag;
            if (f.channels > caps.channels) caps.channels = std::uint16_t(f.channels);
        }
    }
    snd_pcm_close(pcm);
    return caps;
}

std::string CutToNameField(const std::string& name) {
    constexpr std::size_t limit = MAXPNAMELEN - 1;
    if (name.size() <= limit) return name;
    std::size_t end = limit;
    // Back off continuation bytes so that no character is cut in two.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

std::uint32_t StandardFormatFlag(std::uint32_t samplesPerSec, std::uint16_t channels, std::uint16_t bitsPerSample) {
    for (const StandardFormat& f : kStandardFormats)
        if (f.rate == samplesPerSec && f.channels == channels &&
            bitsPerSample == (f.format == SND_PCM_FORMAT_U8 ? 8 : 16))
            return f.flag;
    return 0;
}

}   // namespace platform::audio
