// Sound and picture of a real recording stay together: the recorder records a stand-in
// container on a private display at the program's default 5 frames per second while the sound comes in real time
// from a private PulseAudio null sink; the sound track's length and the video's differ by
// less than one frame, with and without a pause. A microphone that refuses the format leaves
// the recording without sound, but with its picture.

#include "RecorderTestSupport.h"

#include "audio/AudioCapture.h"
#include "common/RecordingState.h"
#include "common/WorkFolder.h"
#include "platform/capture/MillisecondClock.h"
#include "platform/debug/DebugOutput.h"
#include "recorder/Recorder.h"
#include "settings/RegSettings.h"
#include "settings/SoundDeviceList.h"
#include "support/MediaReaders.h"
#include "support/PrivateSound.h"
#include "support/Process.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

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

// The recorder of a stand-in container that shows red, recording sound from ALSA's default
// device as the test defines it, at 44.1 kHz, stereo, 16-bit; or from a source of a sound
// server of the test's own.
class SoundRecordingFixture : public RecorderFixture {
protected:
    void SetUp() override {
        RecorderFixture::SetUp();
        if (testsupport::PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    }
    void TearDown() override {
        RecorderFixture::TearDown();
        m_container.reset();
        m_alsa.reset();
        m_server.reset();
    }

    void StartServer() { m_server = std::make_unique<testsupport::PrivateSoundServer>(); }
    std::string ServerSource(const std::string& source, const std::string& description) const {
        return testsupport::PrivateAlsaConfig::PulsePcm("!default", m_server->Socket().string(), source, description);
    }
    // The device, the recorder's settings at `frameRate` pictures a second, the container shown.
    void RecordFrom(const std::string& definitions, int frameRate, const char* quality = "44.1 kHz, stereo, 16-bit") {
        m_alsa = std::make_unique<testsupport::PrivateAlsaConfig>(definitions);
        ASSERT_EQ(BuildSoundDeviceList().size(), 1u);
        CRegSettings settings;
        settings.WriteNumber(kSectionAVSettings, "FrameRate", frameRate);
        settings.WriteNumber(kSectionAVSettings, "CaptureSound", 1);
        settings.WriteNumber(kSectionAVSettings, "SoundDevice", 0);
        settings.WriteString(kSectionAVSettings, "AudioProperties", quality);
        m_container = std::make_unique<TestContainer>(kWidth, kHeight);
        ASSERT_TRUE(m_container->Ok());
        ASSERT_TRUE(m_container->WaitUntilShown(Qt::red));
        m_container->Publish();
    }

    std::unique_ptr<testsupport::PrivateSoundServer> m_server;
    std::unique_ptr<testsupport::PrivateAlsaConfig> m_alsa;
    std::unique_ptr<TestContainer> m_container;
};

class SoundSyncTest : public SoundRecordingFixture {
protected:
    void SetUp() override {
        SoundRecordingFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StartServer();
        WriteTone();
        m_server->Play(m_tone);
        RecordFrom(ServerSource(testsupport::PrivateSoundServer::kMonitor, "Null sink"), kFrameRate);
        if (HasFatalFailure()) return;

        // The sink's monitor gives nothing until the player's sound gets through.
        InitAudioRecording();
        g_recording.RecordingActive = true;
        StartAudioRecording(&g_recording.CaptureFormat);
        const bool hears = testsupport::WaitFor([] { return fs::file_size(SoundTrackPath()) > 46 + 40000; }, 15s);
        g_recording.RecordingActive = false;
        StopAudioRecording();
        ClearAudioFile();
        ASSERT_TRUE(hears) << "the null sink's monitor gave no sound";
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

}   // namespace

namespace {

// A microphone that records none of the formats: no sound, and the picture is recorded all the
// same.
class RefusedSoundTest : public SoundRecordingFixture {
protected:
    void SetUp() override {
        SoundRecordingFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RecordFrom(testsupport::PrivateAlsaConfig::MuLawOnlyPcm("!default", "Mu-law only"), kFrameRate,
                   "22.05 kHz, mono, 16-bit");
    }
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

}   // namespace

namespace {

// A microphone on the sound server whose sound marks known moments: a pipe source fed by a
// thread of the test's, on the recording's own clock (its first sample is the recording's
// first millisecond, each later one follows at the sample rate), silent but for the clicks the
// test places at the instants it asks for. It hands its sound to the server `latency` late, in
// blocks that long: a short latency is a microphone, a long one a sound server that holds
// seconds of sound, all of which is still on its way when the recording stops.
class ClickSource {
public:
    ClickSource(const fs::path& pipe, std::chrono::milliseconds latency)
        : m_latencyFrames(std::int64_t(latency.count()) * kRate / 1000) {
        // Without blocking: the server stops reading once nothing records from the source.
        m_fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0) m_thread = std::thread([this] { Feed(); });
    }
    ~ClickSource() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }

    // A click at this instant of the recording's clock; its time in seconds.
    double ClickNow() {
        std::lock_guard guard(m_lock);
        const std::int64_t at = std::max(NowFrames(), m_written);
        m_clicks.push_back(at);
        return double(at) / kRate;
    }

    static constexpr int kRate = 44100;
    static constexpr int kClickFrames = 132;   // 3 ms

private:
    std::int64_t NowFrames() const {
        const std::int64_t origin = m_origin.load();
        if (origin < 0) return 0;
        return std::int64_t(std::uint32_t(platform::TimeGetTime() - std::uint32_t(origin))) * kRate / 1000;
    }

    void Feed() {
        std::vector<std::int16_t> block;
        while (!m_stop) {
            std::this_thread::sleep_for(2ms);
            // The first recording clock of this test; kept after the recording ends, while the
            // recorder still takes what the server holds.
            if (m_origin.load() < 0) {
                if (g_recording.RecordingClockOrigin.load() < 0) continue;
                m_origin = g_recording.RecordingClockOrigin.load();
            }
            {
                std::lock_guard guard(m_lock);
                const std::int64_t now = NowFrames();
                if (now - m_written < std::max<std::int64_t>(m_latencyFrames, 1)) continue;
                block.assign(std::size_t(now - m_written) * 2, 0);
                for (const std::int64_t click : m_clicks)
                    for (std::int64_t f = std::max(click, m_written); f < std::min(click + kClickFrames, now); ++f)
                        block[std::size_t(f - m_written) * 2] = block[std::size_t(f - m_written) * 2 + 1] =
                            ((f - click) / 5) % 2 ? -20000 : 20000;
                m_written = now;
            }
            const char* bytes = reinterpret_cast<const char*>(block.data());
            std::size_t left = block.size() * sizeof(std::int16_t);
            while (left > 0 && !m_stop) {
                const ssize_t put = write(m_fd, bytes, left);
                if (put < 0 && errno == EAGAIN) {
                    std::this_thread::sleep_for(2ms);
                    continue;
                }
                if (put <= 0) return;
                bytes += put;
                left -= std::size_t(put);
            }
        }
    }

    const std::int64_t m_latencyFrames;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_origin{-1};
    std::mutex m_lock;
    std::int64_t m_written = 0;           // frames handed to the pipe
    std::vector<std::int64_t> m_clicks;   // first frames of the clicks
    std::thread m_thread;
};

// Seconds at which a click begins in a 44.1 kHz mono 16-bit track.
std::vector<double> ClicksIn(const std::string& samples) {
    std::vector<double> clicks;
    const auto* s = reinterpret_cast<const std::int16_t*>(samples.data());
    const std::size_t n = samples.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::abs(int(s[i])) < 8000) continue;
        clicks.push_back(double(i) / ClickSource::kRate);
        i += ClickSource::kRate / 10;   // one click per 100 ms at most
    }
    return clicks;
}

struct ClickCase {
    const char* name;
    std::chrono::milliseconds latency;
};

class SoundEndTest : public SoundRecordingFixture, public ::testing::WithParamInterface<ClickCase> {
protected:
    static constexpr int kRate = 25;
    void SetUp() override {
        SoundRecordingFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StartServer();
        const fs::path pipe = m_temp->Path() / "clicks.pipe";
        ASSERT_TRUE(m_server->AddPipeSource("clicks", pipe));
        m_source = std::make_unique<ClickSource>(pipe, GetParam().latency);
        ASSERT_TRUE(m_source->Ok());
        RecordFrom(ServerSource("clicks", "Clicks"), kRate);
    }
    // The source first: it writes into the server's pipe.
    void TearDown() override {
        m_source.reset();
        SoundRecordingFixture::TearDown();
    }

    // The pane turns `colour` at this instant, with a click; the click's time.
    double ChangeColour(const QColor& colour) {
        const double click = m_source->ClickNow();
        m_container->Pane().SetColour(colour);
        m_container->Pane().repaint();
        EXPECT_TRUE(m_container->WaitUntilShown(colour, 5000));
        return click;
    }

    std::unique_ptr<ClickSource> m_source;
};

// Sound and picture of the same length, and every click where its colour change is: near the
// start, in the middle and just before Stop, where a long latency still holds the click when the
// recording stops.
TEST_P(SoundEndTest, TheSoundLastsAsLongAsThePictureAndKeepsItsMoments) {
    CRecorder* recorder = CRecorder::GetInstance();
    recorder->StartOrResume();
    ASSERT_TRUE(PumpUntil([] { return g_recording.RecordingClockOrigin.load() >= 0; }, 20000));
    const auto start = std::chrono::steady_clock::now();
    auto at = [&](std::chrono::milliseconds t) {
        Pump(int(std::chrono::duration_cast<std::chrono::milliseconds>(start + t - std::chrono::steady_clock::now())
                     .count()));
    };
    const std::vector<QColor> colours = {Qt::green, Qt::blue, Qt::yellow};
    std::vector<double> clicks;
    at(600ms);
    clicks.push_back(ChangeColour(colours[0]));
    at(2300ms);
    clicks.push_back(ChangeColour(colours[1]));
    at(4100ms);
    clicks.push_back(ChangeColour(colours[2]));
    at(4400ms);
    recorder->StopRecording();
    ASSERT_TRUE(WaitForCaptureEnd(120000));
    EXPECT_TRUE(m_container->errors.empty());

    const std::string saved = SavedPath();
    const VideoFacts video = Probe(saved);
    ASSERT_TRUE(video.ok);
    const double videoSeconds = double(video.Length()) / kRate;
    const testsupport::RunResult sound =
        testsupport::Run({"ffmpeg", "-v", "error", "-i", saved, "-map", "0:a:0", "-ac", "1", "-f", "s16le", "-"});
    ASSERT_EQ(sound.exitCode, 0) << sound.err;
    const double soundSeconds = double(sound.out.size() / 2) / ClickSource::kRate;
    std::printf("latency %lld ms: video %.3f s, sound %.3f s\n", static_cast<long long>(GetParam().latency.count()),
                videoSeconds, soundSeconds);
    EXPECT_NEAR(soundSeconds, videoSeconds, 1.0 / kRate);

    // Where each colour first shows: the change lies between that frame and the one before.
    const DecodedFrames frames = Decode(saved, kWidth, kHeight, kRate);
    ASSERT_TRUE(frames.ok);
    const std::vector<double> heard = ClicksIn(sound.out);
    ASSERT_EQ(heard.size(), clicks.size()) << "clicks in the track: " << heard.size();
    for (std::size_t c = 0; c < colours.size(); ++c) {
        std::size_t first = 0;
        while (first < frames.frames.size() && !Near(frames.At(first, kWidth / 2, kHeight / 2), colours[c])) ++first;
        ASSERT_LT(first, frames.frames.size()) << "colour " << c << " is not in the video";
        const double shownFrom = double(first - 1) / kRate, shownBy = double(first) / kRate;
        std::printf("click %zu: written %.3f s, heard %.3f s, colour changed in %.3f..%.3f s\n", c, clicks[c], heard[c],
                    shownFrom, shownBy);
        EXPECT_GE(heard[c], shownFrom - 1.0 / kRate) << "click " << c;
        EXPECT_LE(heard[c], shownBy + 1.0 / kRate) << "click " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Latencies, SoundEndTest,
                         ::testing::Values(ClickCase{"Microphone20ms", 20ms}, ClickCase{"Server2s", 2000ms}),
                         [](const auto& test) { return std::string(test.param.name); });

}   // namespace

// The recorder tests' main can run its binary as a recording that a test kills; no test here
// does.
int recordertest::RecordUntilKilled() { return 1; }
