// The capture devices wave input lists and what it says of them, under private ALSA
// configurations (there is no sound hardware here; a machine that has some skips the cases
// that need none).

#include "platform/audio/WaveIn.h"
#include "platform/audio/WaveInDevices.h"
#include "support/PrivateSound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using namespace platform::audio;
using testsupport::PrivateAlsaConfig;

constexpr std::uint32_t kStereoFlags =
    WAVE_FORMAT_1S08 | WAVE_FORMAT_1S16 | WAVE_FORMAT_2S08 | WAVE_FORMAT_2S16 | WAVE_FORMAT_4S08 | WAVE_FORMAT_4S16;

WAVEINCAPS CapsOf(std::uint32_t id) {
    WAVEINCAPS caps;
    EXPECT_EQ(WaveInGetDevCaps(id, &caps, sizeof caps), MMSYSERR_NOERROR);
    return caps;
}

TEST(WaveInDevices, NoCaptureDeviceAtAll) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    // The stock configuration defines "default" over card 0, which is not there; an empty one
    // defines nothing.
    for (const bool stock : {true, false}) {
        PrivateAlsaConfig config("", stock);
        EXPECT_EQ(WaveInGetNumDevs(), 0u) << "stock " << stock;
        WAVEINCAPS caps;
        EXPECT_EQ(WaveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    }
}

TEST(WaveInDevices, DefaultComesFirstWithItsDescriptionAndProbedFormats) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    PrivateAlsaConfig config(PrivateAlsaConfig::StereoOnlyPcm("!default", "Test microphone") +
                             PrivateAlsaConfig::MuLawOnlyPcm("other", "Not listed"));
    const std::vector<CaptureDevice> devices = ListCaptureDevices();
    ASSERT_EQ(devices.size(), 1u);   // other PCMs are not inputs of their own
    EXPECT_EQ(devices[0].alsaName, "default");
    ASSERT_EQ(WaveInGetNumDevs(), 1u);
    const WAVEINCAPS caps = CapsOf(0);
    EXPECT_STREQ(caps.szPname, "Default (Test microphone)");
    EXPECT_EQ(caps.dwFormats, kStereoFlags);   // probed: no mono format
    EXPECT_EQ(caps.wChannels, 2);
    WAVEINCAPS missing;
    EXPECT_EQ(WaveInGetDevCaps(1, &missing, sizeof missing), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(WaveInGetDevCaps(0, nullptr, sizeof missing), MMSYSERR_INVALPARAM);
    EXPECT_EQ(WaveInGetDevCaps(0, &missing, sizeof missing - 1), MMSYSERR_INVALPARAM);
}

TEST(WaveInDevices, DefaultNamedByWhatItIs) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    struct Case {
        std::string definition;
        std::string name;
        std::uint32_t formats;
    };
    const Case cases[] = {
        {PrivateAlsaConfig::MuLawOnlyPcm("!default"), "Default", 0},   // records none of ours
        {PrivateAlsaConfig::StereoOnlyPcm("!default", "Default ALSA Output (currently X)"), "Default", kStereoFlags},
        {PrivateAlsaConfig::FilePcm("!default", "/dev/zero", "Line in"), "Default (Line in)", 0xFFF},
    };
    for (const Case& c : cases) {
        PrivateAlsaConfig config(c.definition);
        ASSERT_EQ(WaveInGetNumDevs(), 1u) << c.definition;
        const WAVEINCAPS caps = CapsOf(0);
        EXPECT_EQ(caps.szPname, c.name) << c.definition;
        EXPECT_EQ(caps.dwFormats, c.formats) << c.definition;
    }
}

TEST(WaveInDevices, NamesAreCutToTheNameFieldOnCharacterBoundaries) {
    EXPECT_EQ(CutToNameField(std::string(31, 'a')), std::string(31, 'a'));
    EXPECT_EQ(CutToNameField(std::string(40, 'a')), std::string(31, 'a'));
    // "é" is two bytes; one that would straddle byte 31 goes as a whole.
    EXPECT_EQ(CutToNameField(std::string(30, 'a') + "\xC3\xA9" + "zz"), std::string(30, 'a'));
    EXPECT_EQ(CutToNameField(std::string(29, 'a') + "\xC3\xA9" + "zz"), std::string(29, 'a') + "\xC3\xA9");

    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    PrivateAlsaConfig config(PrivateAlsaConfig::StereoOnlyPcm("!default", "A microphone with a very long description"));
    const WAVEINCAPS caps = CapsOf(0);
    EXPECT_EQ(std::string(caps.szPname),
              std::string("Default (A microphone with a very long description").substr(0, 31));
    EXPECT_EQ(caps.szPname[31], '\0');
}

TEST(WaveInDevices, StandardFormatFlags) {
    EXPECT_EQ(StandardFormatFlag(11025, 1, 8), WAVE_FORMAT_1M08);
    EXPECT_EQ(StandardFormatFlag(22050, 2, 16), WAVE_FORMAT_2S16);
    EXPECT_EQ(StandardFormatFlag(44100, 2, 16), WAVE_FORMAT_4S16);
    EXPECT_EQ(StandardFormatFlag(8000, 2, 16), 0u);
    EXPECT_EQ(StandardFormatFlag(44100, 3, 16), 0u);
    EXPECT_EQ(StandardFormatFlag(44100, 2, 24), 0u);
}

TEST(WaveInErrorText, EveryCodeHasItsOwnTextAndUnknownCodesSaySo) {
    const MMRESULT codes[] = {MMSYSERR_NOERROR,     MMSYSERR_ERROR,    MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED,
                              MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER, MMSYSERR_NOMEM,       MMSYSERR_INVALFLAG,
                              MMSYSERR_INVALPARAM,  WAVERR_BADFORMAT,  WAVERR_STILLPLAYING,  WAVERR_UNPREPARED};
    std::set<std::string> texts;
    for (MMRESULT code : codes) {
        char text[256];
        EXPECT_EQ(WaveInGetErrorText(code, text, sizeof text), MMSYSERR_NOERROR) << code;
        EXPECT_GT(std::strlen(text), 10u);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(codes));
    char text[256];
    EXPECT_EQ(WaveInGetErrorText(999, text, sizeof text), MMSYSERR_BADERRNUM);
    EXPECT_NE(std::string(text).find("999"), std::string::npos);
    char small[8];
    EXPECT_EQ(WaveInGetErrorText(WAVERR_BADFORMAT, small, sizeof small), MMSYSERR_NOERROR);
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(WaveInGetErrorText(WAVERR_BADFORMAT, nullptr, 8), MMSYSERR_INVALPARAM);
}

}   // namespace
