// What the sound-quality labels mean, and the format LoadCaptureFormat builds from the stored
// label (a real registry file).

#include "HiveTestSupport.h"

#include "audio/AudioFormat.h"
#include "settings/RegSettings.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Read before any test runs: what a fresh process starts with.
const std::tuple<int, int, int> kStartValues{g_recording.LastSampleRate, g_recording.LastChannels,
                                             g_recording.LastBitsPerSample};

struct Parsed {
    std::int32_t rate = -1, channels = -1, bits = -1;
    bool operator==(const Parsed&) const = default;
};

Parsed Parse(const std::string& label, Parsed start = {}) {
    ParseAudioProperties(label, start.rate, start.channels, start.bits);
    return start;
}

void PrintTo(const Parsed& p, std::ostream* os) { *os << p.rate << "/" << p.channels << "/" << p.bits; }

TEST(AudioFormat, AFreshProcessStartsAt8000StereoSixteenBit) { EXPECT_EQ(kStartValues, std::make_tuple(8000, 2, 16)); }

TEST(AudioFormat, TheTwelveLabelsGiveTheirFormats) {
    struct Case {
        const char* label;
        std::uint32_t rate;
        std::uint16_t channels, bits, block;
        std::uint32_t perSecond;
    };
    const Case cases[] = {
        {"11.025 kHz, mono, 8-bit", 11025, 1, 8, 1, 11025},   {"11.025 kHz, mono, 16-bit", 11025, 1, 16, 2, 22050},
        {"22.05 kHz, mono, 8-bit", 22050, 1, 8, 1, 22050},    {"22.05 kHz, mono, 16-bit", 22050, 1, 16, 2, 44100},
        {"44.1 kHz, mono, 8-bit", 44100, 1, 8, 1, 44100},     {"44.1 kHz, mono, 16-bit", 44100, 1, 16, 2, 88200},
        {"11.025 kHz, stereo, 8-bit", 11025, 2, 8, 2, 22050}, {"11.025 kHz, stereo, 16-bit", 11025, 2, 16, 4, 44100},
        {"22.05 kHz, stereo, 8-bit", 22050, 2, 8, 2, 44100},  {"22.05 kHz, stereo, 16-bit", 22050, 2, 16, 4, 88200},
        {"44.1 kHz, stereo, 8-bit", 44100, 2, 8, 2, 88200},   {"44.1 kHz, stereo, 16-bit", 44100, 2, 16, 4, 176400},
    };
    registrytest::ScopedHive hive;
    for (const Case& c : cases) {
        CRegSettings().WriteString(kSectionAVSettings, "AudioProperties", c.label);
        LoadCaptureFormat();
        EXPECT_EQ(g_recording.CaptureFormat.wFormatTag, 1) << c.label;
        EXPECT_EQ(g_recording.CaptureFormat.nSamplesPerSec, c.rate) << c.label;
        EXPECT_EQ(g_recording.CaptureFormat.nChannels, c.channels) << c.label;
        EXPECT_EQ(g_recording.CaptureFormat.wBitsPerSample, c.bits) << c.label;
        EXPECT_EQ(g_recording.CaptureFormat.nBlockAlign, c.block) << c.label;
        EXPECT_EQ(g_recording.CaptureFormat.nAvgBytesPerSec, c.perSecond) << c.label;
        EXPECT_EQ(g_recording.CaptureFormat.cbSize, 0) << c.label;
    }
}

TEST(AudioFormat, TokenRules) {
    const Parsed start{1, 2, 3};
    struct Case {
        const char* label;
        Parsed expected;
    };
    const Case cases[] = {
        {"44.1 kHz, stereo, 16-bit", {44100, 2, 16}},
        {"44.1 KHZ, STEREO, 16-BIT", {44100, 2, 16}},   // letter case ignored
        {"44.1 kHz,stereo,16-bit", {44100, 2, 3}},      // no blanks: "tereo" and "6-bit" match nothing
        {"", start},                                    // nothing matches
        {"22.05 kHz, mono", {22050, 2, 3}},             // one comma: no second token, the third from position 1
        {"22.05 kHz, mono, ", {22050, 1, 3}},
        {" 44.1 kHz, stereo, 16-bit", {1, 2, 16}},   // not trimmed
        {"44.1 kHz; stereo; 16-bit", start},
        {"11.025 kHz, stereo, 16-bit, extra", {11025, 2, 3}},
        {"18-bit", {1, 2, 8}},   // no comma: token 3 starts at position 1
        {"44.1 kHz", start},     // no comma: no first token either
        {"44.1 kHz,", {44100, 2, 3}},
        {"44.1 kHz, stereo,", {44100, 2, 3}},
        {"44.1 kHz, stereo,x16-bit", {44100, 2, 16}},   // whatever follows a comma is skipped
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.label, start), c.expected) << '"' << c.label << '"';
}

TEST(AudioFormat, LoadCaptureFormatFromTheStore) {
    registrytest::ScopedHive hive;
    // No value: the one default of the value, the best quality, as the conversion takes it.
    LoadCaptureFormat();
    EXPECT_EQ(g_recording.CaptureFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(g_recording.CaptureFormat.nChannels, 2);
    EXPECT_EQ(g_recording.CaptureFormat.wBitsPerSample, 16);
    EXPECT_EQ(g_recording.CaptureFormat.nBlockAlign, 4);
    EXPECT_EQ(g_recording.CaptureFormat.nAvgBytesPerSec, 176400u);

    // An empty label keeps the last parsed values; a fresh process's are 8000, 2, 16.
    g_recording.Reset();
    CRegSettings().WriteString(kSectionAVSettings, "AudioProperties", "");
    LoadCaptureFormat();
    EXPECT_EQ(g_recording.CaptureFormat.nSamplesPerSec, 8000u);
    EXPECT_EQ(g_recording.CaptureFormat.nBlockAlign, 4);
    EXPECT_EQ(g_recording.CaptureFormat.nAvgBytesPerSec, 32000u);

    // Half a label: the rest stays from the label before.
    CRegSettings().WriteString(kSectionAVSettings, "AudioProperties", "22.05 kHz, mono, 8-bit");
    LoadCaptureFormat();
    CRegSettings().WriteString(kSectionAVSettings, "AudioProperties", "44.1 kHz,stereo,16-bit");
    LoadCaptureFormat();
    EXPECT_EQ(g_recording.CaptureFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(g_recording.CaptureFormat.nChannels, 1);
    EXPECT_EQ(g_recording.CaptureFormat.wBitsPerSample, 8);
    EXPECT_EQ(g_recording.CaptureFormat.nBlockAlign, 1);
    EXPECT_EQ(g_recording.CaptureFormat.nAvgBytesPerSec, 44100u);
}

}   // namespace
