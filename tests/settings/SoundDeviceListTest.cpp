// BuildSoundDeviceList over test devices (to have names that repeat, devices that fail and
// more devices than the table holds) and over the devices of a private ALSA configuration.

#include "platform/debug/DebugOutput.h"
#include "settings/SoundDeviceList.h"
#include "support/PrivateSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace audio = platform::audio;
using Strings = std::vector<std::string>;
using testsupport::PrivateAlsaConfig;

struct TestDevice {
    std::string name;
    bool answers = true;   // GetDevCaps succeeds
};

class TestDevices final : public audio::WaveInCatalogue {
public:
    explicit TestDevices(std::vector<TestDevice> devices, int reportedCount = -1)
        : m_devices(std::move(devices)), m_count(reportedCount < 0 ? int(m_devices.size()) : reportedCount) {}
    std::uint32_t GetNumDevs() const override { return std::uint32_t(m_count); }
    audio::MMRESULT GetDevCaps(std::uint32_t id, audio::WAVEINCAPS& caps) const override {
        asked.push_back(int(id));
        if (id >= m_devices.size()) return audio::MMSYSERR_BADDEVICEID;
        if (!m_devices[id].answers) return audio::MMSYSERR_NODRIVER;
        caps = audio::WAVEINCAPS{};
        std::snprintf(caps.szPname, sizeof caps.szPname, "%s", m_devices[id].name.c_str());
        caps.dwFormats = 0xFFF;
        return audio::MMSYSERR_NOERROR;
    }
    mutable std::vector<int> asked;

private:
    std::vector<TestDevice> m_devices;
    int m_count;
};

std::vector<int> Ids(int count) { return std::vector<int>(SoundDeviceIds, SoundDeviceIds + count); }

class SoundDeviceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::fill(std::begin(SoundDeviceIds), std::end(SoundDeviceIds), -7);
        SoundDeviceCount = 0;
    }
};

TEST_F(SoundDeviceListTest, RepeatedNamesGiveOneEntryAndPositionsMoveUp) {
    struct Case {
        const char* what;
        std::vector<TestDevice> devices;
        Strings names;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"same name twice", {{"USB Mic"}, {"USB Mic"}, {"Line In"}}, {"USB Mic", "Line In"}, {0, 2}},
        {"letter case ignored", {{"Line In"}, {"LINE IN"}, {"line in"}}, {"Line In"}, {0}},
        {"a beginning of an accepted name",
         {{"Webcam C920 Microphone"}, {"Webcam"}, {"Webcam C930"}},
         {"Webcam C920 Microphone", "Webcam C930"},
         {0, 2}},
        // Only an accepted name that begins with the new one counts, not the reverse.
        {"an accepted name is the beginning", {{"Webcam"}, {"Webcam C920"}}, {"Webcam", "Webcam C920"}, {0, 1}},
        {"a device that does not answer", {{"A"}, {"B", false}, {"C"}}, {"A", "C"}, {0, 2}},
    };
    for (const Case& c : cases) {
        SetUp();
        TestDevices devices(c.devices);
        EXPECT_EQ(BuildSoundDeviceList(devices), c.names) << c.what;
        EXPECT_EQ(SoundDeviceCount, int(c.ids.size())) << c.what;
        EXPECT_EQ(Ids(int(c.ids.size())), c.ids) << c.what;
        EXPECT_EQ(SoundDeviceIds[c.ids.size()], -7) << c.what;   // the rest untouched
    }
}

TEST_F(SoundDeviceListTest, NoDevicesLeavesTheTableUntouched) {
    for (int reported : {0, -1}) {   // a count the platform reports as negative, too
        SetUp();
        TestDevices devices({}, reported == -1 ? int(0xFFFFFFFFu) : 0);
        EXPECT_TRUE(BuildSoundDeviceList(devices).empty());
        EXPECT_TRUE(devices.asked.empty());
        EXPECT_EQ(Ids(kSoundDeviceIdsCapacity), std::vector<int>(kSoundDeviceIdsCapacity, -7));
    }
}

TEST_F(SoundDeviceListTest, PastFifteenNamesNoMoreAreOffered) {
    std::vector<TestDevice> many;
    for (int i = 0; i < 20; ++i) many.push_back({"Input " + std::string(1, char('A' + i))});
    many[3].name = "Input A";   // a repeat does not use up an entry
    TestDevices devices(many);
    const Strings names = BuildSoundDeviceList(devices);
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names.front(), "Input A");
    EXPECT_EQ(names.back(), "Input P");   // devices 0..15 without 3
    EXPECT_EQ(SoundDeviceCount, 15);
    EXPECT_EQ(SoundDeviceIds[2], 2);
    EXPECT_EQ(SoundDeviceIds[3], 4);
    EXPECT_EQ(SoundDeviceIds[14], 15);
    // The enumeration stops once the table is full.
    EXPECT_EQ(devices.asked.back(), 15);
}

TEST_F(SoundDeviceListTest, PositionsBecomeDeviceNumbers) {
    TestDevices devices({{"A"}, {"A"}, {"B"}, {"C"}});
    BuildSoundDeviceList(devices);
    EXPECT_EQ(SoundDeviceIdAt(0), 0);
    EXPECT_EQ(SoundDeviceIdAt(1), 2);   // position 1 is device 2
    EXPECT_EQ(SoundDeviceIdAt(2), 3);
    platform::DebugCapture debug;
    EXPECT_EQ(SoundDeviceIdAt(3), 0);   // not offered: the first device
    EXPECT_EQ(SoundDeviceIdAt(-1), 0);
    EXPECT_EQ(SoundDeviceIdAt(15), 0);
    EXPECT_EQ(debug.Count("not offered"), 3);
}

TEST_F(SoundDeviceListTest, TheMachinesDevicesUnderAPrivateConfiguration) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    {
        PrivateAlsaConfig config(PrivateAlsaConfig::StereoOnlyPcm("!default", "Test microphone") +
                                 PrivateAlsaConfig::StereoOnlyPcm("second", "Test microphone"));
        EXPECT_EQ(BuildSoundDeviceList(), Strings{"Default (Test microphone)"});
        EXPECT_EQ(SoundDeviceIds[0], 0);
    }
    SetUp();
    PrivateAlsaConfig none("");
    EXPECT_TRUE(BuildSoundDeviceList().empty());
    EXPECT_EQ(SoundDeviceIds[0], -7);
}

}   // namespace
