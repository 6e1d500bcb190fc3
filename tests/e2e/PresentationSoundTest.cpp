// The presentation's own sound through the wizard's chain: the office plays into a sink of ours,
// the user's default sink still gets it, and the recording takes it (with the microphone mixed
// in for the second entry). A sound server of the test's own; its "speakers" are a null sink.

#include "EndToEndSupport.h"

namespace e2etest {

namespace {

struct RoutedEntry {
    const char* name;
    int listPosition;   // after "Default", with no sound card on the machine
    bool microphone;    // a tone on the default source, mixed in
};

class PresentationSound : public EndToEndTest, public ::testing::WithParamInterface<RoutedEntry> {};

constexpr double kMicrophonePitch = 300;
constexpr int kFps = 25;

}   // namespace

TEST_P(PresentationSound, StartsWithItsSlidesAndTheClipsBeepsWithItsFlashes) {
    if (testsupport::PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "the list holds this machine's cards";
    const RoutedEntry& entry = GetParam();
    const fs::path deck = testsupport::BuildSoundDeck(m_work, "Narrated.pptx");
    ASSERT_FALSE(deck.empty());

    testsupport::PrivateSoundServer server;
    const std::vector<std::pair<std::string, std::string>> pulse{{"PULSE_SERVER", "unix:" + server.Socket().string()}};
    // The user's speakers: a sink of their own, not the one the microphone's tone plays into.
    ASSERT_EQ(testsupport::Run({"pactl", "load-module", "module-null-sink", "sink_name=speakers"}, 10s, pulse).exitCode,
              0);
    ASSERT_EQ(testsupport::Run({"pactl", "set-default-sink", "speakers"}, 10s, pulse).exitCode, 0);
    ASSERT_EQ(testsupport::Run({"pactl", "set-default-source", testsupport::PrivateSoundServer::kMonitor}, 10s, pulse)
                  .exitCode,
              0);
    testsupport::PrivateAlsaConfig alsa(testsupport::PrivateAlsaConfig::PulsePcm(
        "!default", server.Socket().string(), testsupport::PrivateSoundServer::kMonitor, "Null sink"));
    if (entry.microphone) {
        const fs::path tone = m_work / "microphone.raw";
        ASSERT_EQ(
            testsupport::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "sine=frequency=" + std::to_string(kMicrophonePitch) + ":sample_rate=44100:duration=120",
                              "-ac", "2", "-f", "s16le", tone.string()},
                             60s)
                .exitCode,
            0);
        server.Play(tone);
    }

    RecordingSettings settings{1, 2, 640, 480, kFps};
    settings.sound = true;
    PresetSettings(Registry(), settings);
    {
        StoredSettings stored(Registry());
        CRegSettings().WriteNumber(kSectionAVSettings, "SoundDevice", entry.listPosition);
    }
    std::vector<std::pair<std::string, std::string>> environment{{"ALSA_CONFIG_PATH", Env("ALSA_CONFIG_PATH")}};
    environment.insert(environment.end(), pulse.begin(), pulse.end());
    const WalkResult result = Walk(deck, environment);
    server.StopPlaying();
    ASSERT_TRUE(result.ok) << result.log;
    // What the walk chose is what was recorded from.
    StoredSettings stored(Registry());
    EXPECT_EQ(stored.Number(kSectionAVSettings, "SoundDevice"), entry.listPosition);

    const testsupport::SoundDeckRun seen = testsupport::WatchSoundDeck(result.video, kFps);
    ASSERT_TRUE(seen.problem.empty()) << seen.problem;
    for (std::size_t k = 0; k < seen.firstFrame.size(); ++k) ASSERT_TRUE(seen.firstFrame[k]) << "slide " << k + 1;
    for (std::size_t k = 0; k < seen.toneStarts.size(); ++k) {
        ASSERT_FALSE(seen.toneStarts[k].empty()) << testsupport::kSoundDeckPitches[k] << " Hz";
        EXPECT_NEAR(seen.toneStarts[k][0], *seen.firstFrame[k], 0.3)
            << testsupport::kSoundDeckPitches[k] << " Hz, slide " << k + 1;
    }
    ASSERT_EQ(seen.flashes.size(), std::size(testsupport::kSoundDeckFlashes));
    ASSERT_EQ(seen.beeps.size(), seen.flashes.size());
    for (std::size_t i = 0; i < seen.beeps.size(); ++i)
        EXPECT_NEAR(seen.beeps[i], seen.flashes[i], 0.3) << "flash " << i + 1;
    // Mixed as they are: the microphone throughout, nothing driven into clipping.
    const auto microphone = testsupport::ToneStarts(seen.sound, 8000, kMicrophonePitch, 0.05);
    if (entry.microphone) {
        ASSERT_FALSE(microphone.empty()) << "the microphone is missing";
        EXPECT_LT(microphone[0], 1.0);
    } else {
        EXPECT_TRUE(microphone.empty()) << "the microphone came in";
    }
    EXPECT_LT(testsupport::PeakLevel(seen.sound), 0.99);
}

INSTANTIATE_TEST_SUITE_P(Entries, PresentationSound,
                         ::testing::Values(RoutedEntry{"Presentation sound", 1, false},
                                           RoutedEntry{"Microphone and presentation sound", 2, true}),
                         [](const auto& test) { return test.param.microphone ? "WithMicrophone" : "Alone"; });

}   // namespace e2etest
