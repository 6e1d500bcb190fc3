#include "audio/AudioFormat.h"

#include "settings/RegSettings.h"

#include <cctype>
#include <string_view>

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct Word {
    const char* text;
    std::int32_t value;
};

void Match(std::string_view token, std::initializer_list<Word> words, std::int32_t& out) {
    for (const Word& word : words)
        if (EqualsIgnoringCase(token, word.text)) {
            out = word.value;
            return;
        }
}

// The part of `text` from `start` with at most `count` characters; empty when `start` lies
// past the end or `count` is negative.
std::string_view Mid(std::string_view text, long start, long count) {
    if (start < 0) start = 0;
    if (count < 0 || start >= long(text.size())) return {};
    return text.substr(std::size_t(start), std::size_t(count));
}

}   // namespace

void ParseAudioProperties(const std::string& label, std::int32_t& sampleRate, std::int32_t& channels,
                          std::int32_t& bits) {
    const std::string_view text = label;
    const long length = long(text.size());
    long c1 = -1;
    if (!text.empty())
        if (const auto at = text.find(','); at != std::string_view::npos) c1 = long(at);
    const std::string_view token1 = c1 == -1 ? std::string_view() : text.substr(0, std::size_t(c1));

    long c2 = -1;
    if (c1 + 1 >= 0 && c1 + 1 < length)
        if (const auto at = text.find(',', std::size_t(c1 + 1)); at != std::string_view::npos) c2 = long(at);
    const std::string_view token2 = Mid(text, c1 + 2, c2 - c1 - 2);
    const std::string_view token3 = Mid(text, c2 + 2, length);

    Match(token1, {{"11.025 kHz", 11025}, {"22.05 kHz", 22050}, {"44.1 kHz", 44100}}, sampleRate);
    Match(token2, {{"mono", 1}, {"stereo", 2}}, channels);
    Match(token3, {{"8-bit", 8}, {"16-bit", 16}}, bits);
}

void LoadCaptureFormat() {
    CRegSettings settings;
    const std::string label = settings.Read(key::AudioProperties);
    ParseAudioProperties(label, g_recording.LastSampleRate, g_recording.LastChannels, g_recording.LastBitsPerSample);
    g_recording.CaptureFormat.wFormatTag = 1;
    g_recording.CaptureFormat.nChannels = std::uint16_t(g_recording.LastChannels);
    g_recording.CaptureFormat.nSamplesPerSec = std::uint32_t(g_recording.LastSampleRate);
    g_recording.CaptureFormat.wBitsPerSample = std::uint16_t(g_recording.LastBitsPerSample);
    // 16-bit arithmetic for the block, 32-bit for the rate, as the format record holds them.
    g_recording.CaptureFormat.nBlockAlign = std::uint16_t(std::uint16_t(g_recording.CaptureFormat.wBitsPerSample >> 3) *
                                                          g_recording.CaptureFormat.nChannels);
    g_recording.CaptureFormat.nAvgBytesPerSec =
        std::uint32_t(g_recording.CaptureFormat.nBlockAlign) * g_recording.CaptureFormat.nSamplesPerSec;
    g_recording.CaptureFormat.cbSize = 0;
}
