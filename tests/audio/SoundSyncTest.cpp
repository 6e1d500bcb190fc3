// Sound and picture of a real recording stay together: the recorder records a stand-in
// container on a private display at the program's default 5 frames per second while the sound comes in real time
// from a private PulseAudio null sink; the sound track's length and the video's differ by
// less than one frame, with and without a pause. A microphone that refuses the format leaves
// the recording without sound, but with its picture.

#include "RecorderTestSupport.h"

#include "audio/AudioCapture.h"
#include "common/RecordingState.h"
#include "common/WorkFolder.h"
#include "platform/debug/DebugOutput.h"
#include "recorder/Recorder.h"
#include "settings/RegSettings.h"
#include "settings/SoundDeviceList.h"
#include "support/MediaReaders.h"
#include "support/PrivateSound.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace recordertest;
using namespace std::chrono_literals;

namespace {

// Sound stops and pauses at whole buffers (22.7 ms at 44.1 kHz, one at each edge), the picture
// at whole frames, and the picture's clock starts a little after the sound: at 25 or 30 frames
// per second these together can pass one frame.
constexpr int kFrameRate = 5;

std::uint32_t DataSizeOf(const fs::path& wav) {
    std::ifstream in(wav, std::ios::binary);
    unsigned char size[4] = {};
    in.seekg(42);
    in.read(reinterpret_cast<char*>(size), 4);
    return std::uint32_t(size[0]) | std::uint32_t(size[1]) << 8 | std::uint32_t(size[2]) << 16 |
           std::uint32_t(size[3]) << 24;
}

class SoundSyncTest : public RecorderFixture {
protected:
    void SetUp() override {
        RecorderFixture::SetUp();
        if (testsupport::PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
        m_server = std::make_unique<testsupport::PrivateSoundServer>();
        m_alsa = std::make_unique<testsupport::PrivateAlsaConfig>(testsupport::PrivateAlsaConfig::PulsePcm(
            "!default", m_server->Socket().string(), testsupport::PrivateSoundServer::kMonitor, "Null sink"));
        WriteTone();
        m_server->Play(m_tone);
        ASSERT_EQ(BuildSoundDeviceList().size(), 1u);

        CRegSettings settings;
        settings.WriteNumber(kSectionAVSettings, "FrameRate", kFrameRate);
        settings.WriteNumber(kSectionAVSettings, "CaptureSound", 1);
        settings.WriteNumber(kSectionAVSettings, "SoundDevice", 0);
        settings.WriteString(kSectionAVSettings, "AudioProperties", "44.1 kHz, stereo, 16-bit");

        // The sink's monitor gives nothing until the player's sound gets through.
        InitAudioRecording();
        g_recording.RecordingActive = true;
        StartAudioRecording(&g_recording.CaptureFormat);
        const bool hears = testsupport::WaitFor([] { return fs::file_size(SoundTrackPath()) > 46 + 40000; }, 15s);
        g_recording.RecordingActive = false;
        StopAudioRecording();
        ClearAudioFile();
        ASSERT_TRUE(hears) << "the null sink's monitor gave no sound";

        m_container = std::make_unique<TestContainer>(kWidth, kHeight);
        ASSERT_TRUE(m_container->Ok());
        ASSERT_TRUE(m_container->WaitUntilShown(Qt::red));
        m_container->Publish();
    }
    void TearDown() override {
        RecorderFixture::TearDown();
        m_container.reset();
        m_alsa.reset();
        m_server.reset();
    }

    void WriteTone() {
        m_tone = m_temp->Path() / "tone.raw";
        std::ofstream out(m_tone, std::ios::binary);
        for (int i = 0; i < 44100 * 150; ++i) {
            const auto v = std::int16_t(9000 * std::sin(2 * M_PI * 330 * i / 44100.0));
            const char frame[4] = {char(v & 0xFF), char(v >> 8), char(v & 0xFF), char(v >> 8)};
            out.write(frame, 4);
        }
    }

    // Records for `before`, pauses for `pause` (when not zero), records for `after`; then the
    // seconds of video and of sound.
    std::pair<double, double> Record(std::chrono::milliseconds before, std::chrono::milliseconds pause,
                                     std::chrono::milliseconds after) {
        CRecorder* recorder = CRecorder::GetInstance();
        recorder->StartOrResume();
        Pump(int(before.count()));
        if (pause.count() > 0) {
            recorder->PauseRecording();
            Pump(int(pause.count()));
            recorder->StartOrResume();
            Pump(int(after.count()));
        }
        recorder->StopRecording();
        EXPECT_TRUE(WaitForCaptureEnd(120000));
        EXPECT_TRUE(m_container->errors.empty());

        const std::string saved = SavedPath();
        const VideoFacts video = Probe(saved);
        EXPECT_TRUE(video.ok);
        EXPECT_EQ(video.frameRate, std::to_string(kFrameRate) + "/1");
        const double videoSeconds = double(video.Length()) / kFrameRate;
        // Merged into the file, or kept beside it until the merge exists.
        double soundSeconds = testsupport::SoundSeconds(saved);
        if (soundSeconds == 0 && fs::exists(saved + ".wav"))
            soundSeconds = double(DataSizeOf(saved + ".wav")) / 176400.0;
        RecordProperty("video seconds", std::to_string(videoSeconds));
        RecordProperty("sound seconds", std::to_string(soundSeconds));
        std::printf("video %.3f s, sound %.3f s, difference %+.1f ms\n", videoSeconds, soundSeconds,
                    (soundSeconds - videoSeconds) * 1000);
        return {videoSeconds, soundSeconds};
    }

    std::unique_ptr<testsupport::PrivateSoundServer> m_server;
    std::unique_ptr<testsupport::PrivateAlsaConfig> m_alsa;
    std::unique_ptr<TestContainer> m_container;
    fs::path m_tone;
};

TEST_F(SoundSyncTest, SixtySecondsOfSoundAndPictureDifferByLessThanAFrame) {
    const auto [video, sound] = Record(60s, 0ms, 0ms);
    EXPECT_NEAR(video, 60.0, 0.5);
    EXPECT_NEAR(sound, video, 1.0 / kFrameRate);
}

TEST_F(SoundSyncTest, AfterAPauseTheyStillDifferByLessThanAFrame) {
    const auto [video, sound] = Record(25s, 5s, 35s);
    EXPECT_NEAR(video, 60.0, 0.5);
    EXPECT_NEAR(sound, video, 1.0 / kFrameRate);
}

}  // namespace

namespace {

// A microphone that records none of the formats: no sound, and the picture is recorded all the
// same.
class RefusedSoundTest : public RecorderFixture {
protected:
    void SetUp() override {
        RecorderFixture::SetUp();
        if (testsupport::PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
        m_alsa = std::make_unique<testsupport::PrivateAlsaConfig>(
            testsupport::PrivateAlsaConfig::MuLawOnlyPcm("!default", "Mu-law only"));
        ASSERT_EQ(BuildSoundDeviceList().size(), 1u);
        CRegSettings settings;
        settings.WriteNumber(kSectionAVSettings, "FrameRate", kFrameRate);
        settings.WriteNumber(kSectionAVSettings, "CaptureSound", 1);
        settings.WriteString(kSectionAVSettings, "AudioProperties", "22.05 kHz, mono, 16-bit");
        m_container = std::make_unique<TestContainer>(kWidth, kHeight);
        ASSERT_TRUE(m_container->Ok());
        ASSERT_TRUE(m_container->WaitUntilShown(Qt::red));
        m_container->Publish();
    }
    void TearDown() override {
        RecorderFixture::TearDown();
        m_container.reset();
        m_alsa.reset();
    }
    std::unique_ptr<testsupport::PrivateAlsaConfig> m_alsa;
    std::unique_ptr<TestContainer> m_container;
};

TEST_F(RefusedSoundTest, TheVideoIsRecordedWithoutSound) {
    platform::DebugCapture debug;
    CRecorder* recorder = CRecorder::GetInstance();
    recorder->StartOrResume();
    Pump(4000);
    recorder->StopRecording();
    ASSERT_TRUE(WaitForCaptureEnd(120000));
    EXPECT_TRUE(m_container->errors.empty());
    EXPECT_TRUE(debug.Contains("Error in StartAudioRecording()"));
    EXPECT_TRUE(debug.Contains("cannot record in this format"));
    const VideoFacts video = Probe(SavedPath());
    ASSERT_TRUE(video.ok);
    EXPECT_GE(video.Length(), 3 * kFrameRate);   // 4 s recorded
    EXPECT_FALSE(video.packets.empty());
    EXPECT_EQ(testsupport::SoundSeconds(SavedPath()), 0.0);
}

}  // namespace

// The recorder tests' main can run its binary as a recording that a test kills; no test here
// does.
int recordertest::RecordUntilKilled() { return 1; }
