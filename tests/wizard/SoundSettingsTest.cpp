// The sound half of the Audio and Video Settings page: the device list from the machine's
// wave-input devices (a private ALSA configuration: none, or one stereo-only microphone), the
// audio-properties list from the device's capabilities, the capture switch and what Next takes.
// Repeated device names come from test devices.

#include "WizardTestSupport.h"

#include "settings/RegSettings.h"
#include "settings/SoundDeviceList.h"
#include "support/PrivateSound.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

using testsupport::PrivateAlsaConfig;
using wizardtest::Settle;

namespace {

namespace audio = platform::audio;

QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

class SoundPage : public wizardtest::SheetFixture {
public:
    CAVSettingPage& Page() { return Sheet().AVSettingPage(); }
    QComboBox* List(int id) { return Page().Item<QComboBox>(id); }
    QCheckBox* Capture() { return Page().Item<QCheckBox>(1021); }
    bool Enabled(int id) { return Page().GetDlgItem(id)->isEnabled(); }
    bool NextFromHere() {
        Press(QWizard::NextButton);
        return CurrentIndex() == 3;
    }
};

const QStringList kStereoFormats = {"11.025 kHz, stereo, 8-bit", "11.025 kHz, stereo, 16-bit",
                                    "22.05 kHz, stereo, 8-bit",  "22.05 kHz, stereo, 16-bit",
                                    "44.1 kHz, stereo, 8-bit",   "44.1 kHz, stereo, 16-bit"};

TEST(SoundSettings, NoSoundDeviceMeansNoSoundCapture) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    PrivateAlsaConfig none("");
    SoundPage f;
    CRegSettings().WriteNumber(kSectionAVSettings, "CaptureSound", 1);
    f.ToAVSettings();
    EXPECT_EQ(f.List(1016)->count(), 0);
    EXPECT_TRUE(f.Page().GetDlgItem(1036)->isVisible());
    EXPECT_FALSE(f.Capture()->isChecked());
    EXPECT_FALSE(f.Capture()->isEnabled());
    for (int id : {1016, 1062, 1018}) EXPECT_FALSE(f.Enabled(id)) << id;
    ASSERT_TRUE(f.NextFromHere());
    EXPECT_FALSE(f.Page().CaptureSound());
    EXPECT_EQ(f.Page().RecordFrom(), 0);
    EXPECT_EQ(f.Page().SoundDevice(), 0);
    EXPECT_EQ(f.Page().BitRate(), 320);
}

TEST(SoundSettings, OneMicrophoneFirstRunAndSwitchingCaptureOn) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    PrivateAlsaConfig config(PrivateAlsaConfig::StereoOnlyPcm("!default", "Test microphone"));
    SoundPage f;
    f.ToAVSettings();
    EXPECT_EQ(Items(f.List(1016)), QStringList({"Default (Test microphone)"}));
    EXPECT_EQ(f.List(1016)->currentIndex(), 0);
    EXPECT_FALSE(f.Page().GetDlgItem(1036)->isVisible());
    EXPECT_FALSE(f.Capture()->isChecked());
    EXPECT_TRUE(f.Capture()->isEnabled());
    for (int id : {1016, 1062, 1018, 1034}) EXPECT_FALSE(f.Enabled(id)) << id;
    EXPECT_EQ(f.List(1062)->currentText(), "Best");
    // The hidden properties list: what the device records, the stored (default) one selected.
    EXPECT_FALSE(f.List(1018)->isVisible());
    EXPECT_EQ(Items(f.List(1018)), kStereoFormats);
    EXPECT_EQ(f.List(1018)->currentText(), "44.1 kHz, stereo, 16-bit");

    f.Capture()->click();
    for (int id : {1016, 1062, 1018, 1034}) EXPECT_TRUE(f.Enabled(id)) << id;
    EXPECT_TRUE(f.Page().Item<QRadioButton>(1034)->isChecked());
    EXPECT_FALSE(f.Page().GetDlgItem(1034)->isVisible());
    ASSERT_TRUE(f.NextFromHere());
    EXPECT_TRUE(f.Page().CaptureSound());
    EXPECT_EQ(f.Page().RecordFrom(), 1);
    EXPECT_EQ(f.Page().BitRate(), 320);
    EXPECT_EQ(f.Page().AudioProperties(), "44.1 kHz, stereo, 16-bit");
    EXPECT_EQ(f.Page().SoundDevice(), 0);

    // The microphone radio unchecked while sound is captured (the page never does it, the
    // radios are hidden): RecordFrom 2.
    f.Press(QWizard::BackButton);
    f.Page().Item<QRadioButton>(1033)->setChecked(true);
    ASSERT_TRUE(f.NextFromHere());
    EXPECT_EQ(f.Page().RecordFrom(), 2);

    // Back, capture off: RecordFrom 0, the device position stays.
    f.Press(QWizard::BackButton);
    f.Capture()->click();
    for (int id : {1016, 1062, 1018, 1034}) EXPECT_FALSE(f.Enabled(id)) << id;
    ASSERT_TRUE(f.NextFromHere());
    EXPECT_FALSE(f.Page().CaptureSound());
    EXPECT_EQ(f.Page().RecordFrom(), 0);
    EXPECT_EQ(f.Page().SoundDevice(), 0);
}

TEST(SoundSettings, StoredCaptureTurnsTheListsOnWhenThePageBecomesActive) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    PrivateAlsaConfig config(PrivateAlsaConfig::StereoOnlyPcm("!default", "Test microphone"));
    SoundPage f;
    CRegSettings s;
    s.WriteNumber(kSectionAVSettings, "CaptureSound", 1);
    s.WriteString(kSectionAVSettings, "AudioProperties", "22.05");
    f.ToAVSettings();
    EXPECT_TRUE(f.Capture()->isChecked());
    for (int id : {1016, 1062, 1018, 1034}) EXPECT_TRUE(f.Enabled(id)) << id;
    // The stored label is found by its beginning.
    EXPECT_EQ(f.List(1018)->currentText(), "22.05 kHz, stereo, 8-bit");
    // The quality is not restored: "Best" on every visit.
    EXPECT_EQ(f.List(1062)->currentText(), "Best");
    f.List(1062)->setCurrentIndex(0);
    ASSERT_TRUE(f.NextFromHere());
    EXPECT_EQ(f.Page().BitRate(), 32);
    EXPECT_EQ(f.Page().AudioProperties(), "11.025 kHz, mono, 8-bit");
}

// Devices of a test's own: names that repeat, each with formats of its own.
class TestDevices final : public audio::WaveInCatalogue {
public:
    struct Device {
        const char* name;
        std::uint32_t formats;
    };
    explicit TestDevices(std::vector<Device> devices) : m_devices(std::move(devices)) {}
    std::uint32_t GetNumDevs() const override { return std::uint32_t(m_devices.size()); }
    audio::MMRESULT GetDevCaps(std::uint32_t id, audio::WAVEINCAPS& caps) const override {
        if (id >= m_devices.size()) return audio::MMSYSERR_BADDEVICEID;
        caps = audio::WAVEINCAPS{};
        std::snprintf(caps.szPname, sizeof caps.szPname, "%s", m_devices[id].name);
        caps.dwFormats = m_devices[id].formats;
        return audio::MMSYSERR_NOERROR;
    }

private:
    std::vector<Device> m_devices;
};

TEST(SoundSettings, RepeatedNamesGiveOneEntryAndThePropertiesFollowTheListPosition) {
    const TestDevices devices({{"USB Microphone", 0x1 | 0x800}, {"USB Microphone", 0x4}, {"Line In", 0x2 | 0x8}});
    SoundPage f;
    f.Sheet().AVSettingPage().SetSoundDevices(devices);
    CRegSettings().WriteNumber(kSectionAVSettings, "SoundDevice", 1);
    f.ToAVSettings();
    EXPECT_EQ(Items(f.List(1016)), QStringList({"USB Microphone", "Line In"}));
    EXPECT_EQ(SoundDeviceIds[0], 0);
    EXPECT_EQ(SoundDeviceIds[1], 2);
    // Position 1 is "Line In" (device 2), but the list is filled from device number 1.
    EXPECT_EQ(f.List(1016)->currentIndex(), 1);
    EXPECT_EQ(Items(f.List(1018)), QStringList({"11.025 kHz, mono, 16-bit"}));
    emit f.List(1016)->activated(0);
    f.List(1016)->setCurrentIndex(0);
    emit f.List(1016)->activated(0);
    EXPECT_EQ(Items(f.List(1018)), QStringList({"11.025 kHz, mono, 8-bit", "44.1 kHz, stereo, 16-bit"}));
    EXPECT_EQ(f.List(1018)->currentText(), "44.1 kHz, stereo, 16-bit");
}

TEST(SoundSettings, AStoredDeviceBeyondTheListSelectsTheFirstAndNextStoresIt) {
    const TestDevices devices({{"Only Microphone", 0x800}});
    SoundPage f;
    f.Sheet().AVSettingPage().SetSoundDevices(devices);
    CRegSettings().WriteNumber(kSectionAVSettings, "SoundDevice", 4);
    f.ToAVSettings();
    EXPECT_EQ(f.List(1016)->currentIndex(), 0);
    EXPECT_EQ(f.List(1016)->currentText(), "Only Microphone");
    EXPECT_GT(f.List(1018)->count(), 0);   // its formats, not an empty list
    ASSERT_TRUE(f.NextFromHere());
    EXPECT_EQ(f.Page().SoundDevice(), 0);
}

}   // namespace
