// Sound capture as the frame capture loop drives it, from real ALSA devices: a file microphone
// (exact samples, unpaced), a PulseAudio null sink fed by pacat (real time), a device that
// refuses every format, no device at all, and a disk that fills up.
//
// This binary lives in a folder of its own: the work folder (and so "~Record001.wav") is the
// folder of the executable + "/Temp".

#include "HiveTestSupport.h"

#include "audio/AudioCapture.h"
#include "audio/SoundFile.h"
#include "common/RecordingState.h"
#include "platform/capture/MillisecondClock.h"
#include "platform/debug/DebugOutput.h"
#include "settings/RegSettings.h"
#include "settings/SoundDeviceList.h"
#include "support/FileContents.h"
#include "support/MediaReaders.h"
#include "support/PrivateSound.h"
#include "support/SmallDisk.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::PrivateAlsaConfig;
using Clock = std::chrono::steady_clock;

std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = char(random());
    return bytes;
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(bytes[at + i]);
    return v;
}

class AudioCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_recording.Reset();
        std::error_code ec;
        fs::remove(SoundTrackPath(), ec);
    }
    void TearDown() override { g_recording.Reset(); }

    void UseLabel(const char* label) { CRegSettings().WriteString(kSectionAVSettings, "AudioProperties", label); }

    // The capture loop's calls around a recording; `during` runs while it records. Returns the
    // seconds from the device's start to the end of recording.
    double Record(const std::function<void()>& during, bool* started = nullptr) {
        InitAudioRecording();
        g_recording.RecordingActive = true;
        const bool ok = StartAudioRecording(&g_recording.CaptureFormat);
        if (started) *started = ok;
        const auto begin = Clock::now();
        during();
        g_recording.RecordingActive = false;
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        m_wav = GetTempWavePath();
        StopAudioRecording();
        ClearAudioFile();
        return seconds;
    }

    std::uint32_t DataSize() const { return U32(testsupport::FileContents(m_wav), 42); }

    registrytest::ScopedHive m_hive;
    platform::DebugCapture m_debug;
    std::string m_wav;
};

TEST_F(AudioCaptureTest, AFileMicrophoneGivesItsSamplesExactly) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    testsupport::TempDir dir;
    const std::string input = Noise(16u << 20, 3);
    std::ofstream(dir / "in.raw", std::ios::binary) << input;
    PrivateAlsaConfig config(PrivateAlsaConfig::FilePcm("!default", dir / "in.raw", "Test microphone"));
    BuildSoundDeviceList();

    for (const char* label : {"44.1 kHz, stereo, 16-bit", "11.025 kHz, mono, 8-bit", "22.05 kHz, stereo, 8-bit"}) {
        SCOPED_TRACE(label);
        UseLabel(label);
        m_debug.Clear();
        // The file delivers as fast as it is read: a megabyte is there at once.
        Record([&] {
            testsupport::WaitFor(
                [&] { return fs::exists(SoundTrackPath()) && fs::file_size(SoundTrackPath()) > (1u << 20); }, 20s);
        });
        const std::string wav = testsupport::FileContents(m_wav);
        ASSERT_GE(wav.size(), 46u);
        const std::uint32_t n = U32(wav, 42);
        const std::uint32_t bufferBytes = 1000 * g_recording.CaptureFormat.nBlockAlign;
        EXPECT_EQ(wav.size(), 46u + n);
        EXPECT_EQ(U32(wav, 4), 38u + n);
        EXPECT_EQ(n % bufferBytes, 0u);   // whole buffers only
        EXPECT_GT(n, 1u << 20);
        ASSERT_LT(n, input.size()) << "the file microphone ran past its file";
        EXPECT_TRUE(wav.compare(46, n, input, 0, n) == 0) << "the samples differ from the microphone's";
        const testsupport::SoxRead sox = testsupport::ReadWithSox(m_wav);
        EXPECT_TRUE(sox.ok) << sox.error;
        EXPECT_EQ(sox.rate, g_recording.CaptureFormat.nSamplesPerSec);
        EXPECT_EQ(sox.channels, g_recording.CaptureFormat.nChannels);
        EXPECT_EQ(sox.bits, g_recording.CaptureFormat.wBitsPerSample);

        EXPECT_EQ(g_recording.QueuedBufferCount.load(), 0);
        EXPECT_FALSE(m_debug.Contains("still in queue"));
        const std::string text = m_debug.Text();
        std::size_t at = 0;
        for (const char* step :
             {"InitAudioRecording Started\n", "InitAudioRecording Ended\n", "StartAudioRecording Started\n",
              "StartAudioRecording Ended\n", "GetTempWavePath Started\n", "GetTempWavePath Ended\n",
              "StopAudioRecording Started\n", "StopAudioRecording After waveInReset\n",
              "StopAudioRecording After waveInStop\n", "StopAudioRecording After waveInClose\n",
              "StopAudioRecording Ended\n", "ClearAudioFile Started\n"}) {
            const std::size_t found = text.find(step, at);
            EXPECT_NE(found, std::string::npos) << "missing or out of order: " << step;
            if (found != std::string::npos) at = found;
        }
        EXPECT_FALSE(m_debug.Contains("WaveInErrorMsg"));
    }
}

TEST_F(AudioCaptureTest, NoDeviceAtAllRecordsNoSound) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    PrivateAlsaConfig config("");
    EXPECT_TRUE(BuildSoundDeviceList().empty());
    UseLabel("44.1 kHz, stereo, 16-bit");
    bool started = true;
    Record([] {}, &started);
    EXPECT_FALSE(started);
    EXPECT_TRUE(m_debug.Contains(
        "WaveInErrorMsg : There is no sound input device with that number. Error in StartAudioRecording()"));
    EXPECT_TRUE(m_debug.Contains("Error in StartAudioRecording()"));
    EXPECT_TRUE(m_debug.Contains("WaveInErrorMsg : The sound input device is not open. in Stop()"));
    EXPECT_FALSE(m_debug.Contains("StopAudioRecording Ended"));   // the stop sequence ends at the reset
    EXPECT_EQ(testsupport::FileContents(m_wav).size(), 46u);
    EXPECT_EQ(DataSize(), 0u);
}

TEST_F(AudioCaptureTest, ADeviceThatRefusesTheFormatRecordsNoSound) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    PrivateAlsaConfig config(PrivateAlsaConfig::MuLawOnlyPcm("!default", "Mu-law only"));
    BuildSoundDeviceList();
    UseLabel("22.05 kHz, mono, 16-bit");
    bool started = true;
    Record([] { std::this_thread::sleep_for(200ms); }, &started);
    EXPECT_FALSE(started);
    EXPECT_TRUE(m_debug.Contains(
        "WaveInErrorMsg : The sound input device cannot record in this format. Error in StartAudioRecording()"));
    EXPECT_TRUE(m_debug.Contains("Error in StartAudioRecording()"));
    EXPECT_EQ(testsupport::FileContents(m_wav).size(), 46u);
    EXPECT_TRUE(testsupport::ReadWithSox(m_wav).ok);
}

TEST_F(AudioCaptureTest, TheStoredListPositionChoosesTheDevice) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    testsupport::TempDir dir;
    std::ofstream(dir / "in.raw", std::ios::binary) << Noise(1u << 20, 4);
    PrivateAlsaConfig config(PrivateAlsaConfig::FilePcm("!default", dir / "in.raw"));
    BuildSoundDeviceList();
    // As after a list in which position 1 is device 0 and position 0 a device now gone.
    SoundDeviceIds[0] = 5;
    SoundDeviceIds[1] = 0;
    SoundDeviceCount = 2;
    UseLabel("11.025 kHz, mono, 8-bit");
    for (const int position : {0, 1}) {
        CRegSettings().WriteNumber(kSectionAVSettings, "SoundDevice", position);
        bool started = false;
        m_debug.Clear();
        Record([] {}, &started);
        EXPECT_EQ(started, position == 1) << position;
        EXPECT_EQ(m_debug.Contains("There is no sound input device with that number"), position == 0) << position;
    }
}

// A tone of the null sink's format, long enough for every recording below.
fs::path Tone(const fs::path& folder) {
    const fs::path raw = folder / "tone.raw";
    std::string bytes;
    const int frames = 44100 * 70;
    bytes.reserve(std::size_t(frames) * 4);
    for (int i = 0; i < frames; ++i) {
        const auto v = std::int16_t(12000 * std::sin(2 * M_PI * 440 * i / 44100.0));
        for (int c = 0; c < 2; ++c) {
            bytes += char(v & 0xFF);
            bytes += char((v >> 8) & 0xFF);
        }
    }
    std::ofstream(raw, std::ios::binary) << bytes;
    return raw;
}

TEST_F(AudioCaptureTest, RealTimeSoundLastsAsLongAsTheRecordingLessItsPause) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    testsupport::TempDir dir;
    testsupport::PrivateSoundServer server;
    PrivateAlsaConfig config(PrivateAlsaConfig::PulsePcm("!default", server.Socket().string(),
                                                         testsupport::PrivateSoundServer::kMonitor, "Null sink"));
    ASSERT_EQ(BuildSoundDeviceList().size(), 1u);
    server.Play(Tone(dir.Path()));
    // The sink's monitor has nothing to give until the player's sound gets through (about a
    // second after it starts): a first recording waits for it.
    UseLabel("44.1 kHz, stereo, 16-bit");
    Record(
        [&] { ASSERT_TRUE(testsupport::WaitFor([&] { return fs::file_size(SoundTrackPath()) > 46 + 40000; }, 15s)); });

    for (const char* label : {"44.1 kHz, stereo, 16-bit", "11.025 kHz, mono, 8-bit"}) {
        for (const bool pause : {false, true}) {
            SCOPED_TRACE(std::string(label) + (pause ? ", with a pause" : ""));
            UseLabel(label);
            m_debug.Clear();
            double paused = 0;
            const double recorded = Record([&] {
                std::this_thread::sleep_for(pause ? 4s : 10s);
                if (!pause) return;
                const auto from = Clock::now();
                g_recording.RecordingPaused = true;
                std::this_thread::sleep_for(2s);
                g_recording.RecordingPaused = false;
                paused = std::chrono::duration<double>(Clock::now() - from).count();
                std::this_thread::sleep_for(6s);
            });
            const double buffer = 1000.0 / g_recording.CaptureFormat.nSamplesPerSec;
            const double sound = double(DataSize()) / g_recording.CaptureFormat.nAvgBytesPerSec;
            RecordProperty(std::string(label) + (pause ? " pause" : "") + " difference ms",
                           std::to_string(int(std::lround((sound - (recorded - paused)) * 1000))));
            // One buffer, and 2 ms for reading the clock around the calls. (The sink's monitor
            // tends to leave out its first block of 1000 frames at 44.1 kHz: 22.7 ms.) A pause
            // keeps or drops whole buffers at each of its two ends: one buffer more.
            const double buffers = pause ? 2 : 1;
            EXPECT_NEAR(sound, recorded - paused, buffers * buffer + 0.002)
                << "recorded " << recorded << " s, paused " << paused << " s";
            EXPECT_EQ(g_recording.QueuedBufferCount.load(), 0);
            EXPECT_FALSE(m_debug.Contains("still in queue"));
            // It is the tone, not silence.
            const testsupport::SoxRead sox = testsupport::ReadWithSox(m_wav);
            ASSERT_TRUE(sox.ok) << sox.error;
            double sum = 0;
            std::size_t count = 0;
            if (g_recording.CaptureFormat.wBitsPerSample == 16)
                for (std::size_t i = 0; i + 1 < sox.raw.size(); i += 2, ++count) {
                    const auto v = std::int16_t(std::uint8_t(sox.raw[i]) | (std::uint8_t(sox.raw[i + 1]) << 8));
                    sum += double(v) * v;
                }
            else
                for (std::size_t i = 0; i < sox.raw.size(); ++i, ++count) {
                    const double v = (std::uint8_t(sox.raw[i]) - 128) * 256.0;
                    sum += v * v;
                }
            ASSERT_GT(count, 0u);
            EXPECT_NEAR(std::sqrt(sum / double(count)), 12000 / std::sqrt(2.0), 1500);
        }
    }
}

// A microphone whose clock runs fast or slow against the system's: a sound server's pipe source
// (it has no clock of its own: it gives what is written into its pipe, when it is written), filled
// by a thread of the test in real time with 0.3 % more or fewer frames than the rate says (ten
// times what real devices are off by, so that twenty seconds show it). The recording clock is
// published as the capture loop publishes it; the sound must keep to it within a frame.
class PacedMicrophone {
public:
    PacedMicrophone(const fs::path& pipe, double speed) : m_pipe(pipe), m_speed(speed) {
        // Read and write: opening does not wait for a reader.
        m_fd = open(pipe.c_str(), O_RDWR | O_CLOEXEC);
    }
    // The server reads the pipe only while something records from the source: between two
    // recordings the sound piles up in it, and the next one would begin with that much sound
    // from before its start (more the longer the gap, on a loaded machine tens of ms). A real
    // microphone nobody records loses it: so does this one.
    void LoseUnheardSound() {
        const int reader = open(m_pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0) return;
        char discard[1 << 16];
        while (read(reader, discard, sizeof discard) > 0) {}
        close(reader);
    }
    ~PacedMicrophone() {
        Stop();
        if (m_fd >= 0) close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    void Start() {
        m_thread = std::thread([this] {
            const auto begin = Clock::now();
            std::vector<std::int16_t> frames;
            while (!m_stop) {
                const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
                const auto due = std::uint64_t(seconds * 44100 * m_speed);
                frames.clear();
                for (; m_frames < due; ++m_frames) {
                    const auto v = std::int16_t(8000 * std::sin(2 * M_PI * 440 * double(m_frames % 44100) / 44100));
                    frames.push_back(v);
                    frames.push_back(v);
                }
                const auto* bytes = reinterpret_cast<const char*>(frames.data());
                std::size_t left = frames.size() * 2;
                while (left > 0 && !m_stop) {
                    const ssize_t n = write(m_fd, bytes, left);
                    if (n <= 0) break;
                    bytes += n;
                    left -= std::size_t(n);
                }
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    fs::path m_pipe;
    double m_speed;
    int m_fd = -1;
    std::uint64_t m_frames = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct ClockCase {
    const char* name;
    double speed;
    bool pause;
};

TEST_F(AudioCaptureTest, AMicrophoneWhoseClockRunsFastOrSlowKeepsToTheRecordingClock) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    for (const ClockCase& c : {ClockCase{"fast", 1.003, false}, ClockCase{"slow, with a pause", 0.997, true}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        testsupport::PrivateSoundServer server;
        ASSERT_TRUE(server.AddPipeSource("paced", dir / "microphone"));
        PacedMicrophone microphone(dir / "microphone", c.speed);
        ASSERT_TRUE(microphone.Ok());
        microphone.Start();
        PrivateAlsaConfig config(PrivateAlsaConfig::PulsePcm("!default", server.Socket().string(), "paced", "Paced"));
        ASSERT_EQ(BuildSoundDeviceList().size(), 1u);
        UseLabel("44.1 kHz, stereo, 16-bit");
        // The source gives nothing until the first of the pipe's sound gets through.
        Record([&] {
            ASSERT_TRUE(testsupport::WaitFor([&] { return fs::file_size(SoundTrackPath()) > 46 + 40000; }, 15s));
        });

        InitAudioRecording();
        g_recording.RecordingActive = true;
        microphone.LoseUnheardSound();
        ASSERT_TRUE(StartAudioRecording(&g_recording.CaptureFormat));
        // The capture loop's clock: unpaused milliseconds since its start.
        const std::uint32_t start = platform::TimeGetTime();
        g_recording.RecordingClockOrigin = start;
        std::uint32_t paused = 0;
        if (c.pause) {
            std::this_thread::sleep_for(8s);
            const std::uint32_t from = platform::TimeGetTime();
            g_recording.RecordingPaused = true;
            g_recording.RecordingClockOrigin = -1;
            std::this_thread::sleep_for(2s);
            g_recording.RecordingPaused = false;
            paused = platform::TimeGetTime() - from;
            g_recording.RecordingClockOrigin = std::uint32_t(start + paused);
            std::this_thread::sleep_for(14s);
        } else {
            std::this_thread::sleep_for(22s);
        }
        g_recording.RecordingClockOrigin = -1;
        g_recording.RecordingActive = false;
        const double recorded = double(platform::TimeGetTime() - start - paused) / 1000;
        m_wav = GetTempWavePath();
        StopAudioRecording();
        ClearAudioFile();
        microphone.Stop();

        const double sound = double(DataSize()) / g_recording.CaptureFormat.nAvgBytesPerSec;
        RecordProperty(std::string(c.name) + " difference ms",
                       std::to_string(int(std::lround((sound - recorded) * 1000))));
        // Uncorrected the microphone's 0.3 % would be 66 ms over 22 s: more than a frame at 25
        // fps. Followed, one frame is the bound (what stops at the last whole buffer is in it).
        EXPECT_NEAR(sound, recorded, 0.040) << "recorded " << recorded << " s, paused " << paused << " ms";
        EXPECT_EQ(g_recording.QueuedBufferCount.load(), 0);
        // It is the tone, whole: no frame is touched by more than a single repeat or drop.
        const testsupport::SoxRead sox = testsupport::ReadWithSox(m_wav);
        ASSERT_TRUE(sox.ok) << sox.error;
        double sum = 0;
        std::size_t count = 0;
        for (std::size_t i = 0; i + 1 < sox.raw.size(); i += 2, ++count) {
            const auto v = std::int16_t(std::uint8_t(sox.raw[i]) | (std::uint8_t(sox.raw[i + 1]) << 8));
            sum += double(v) * v;
        }
        ASSERT_GT(count, 0u);
        EXPECT_NEAR(std::sqrt(sum / double(count)), 8000 / std::sqrt(2.0), 300);
    }
}

// Last: the small disk wants a process with one thread, and the tests above end theirs.
TEST_F(AudioCaptureTest, AFullDiskEndsSoundAtTheFailingBufferWithAFinishedFile) {
    if (PrivateAlsaConfig::MachineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards";
    testsupport::TempDir dir;
    const std::string input = Noise(4u << 20, 5);
    std::ofstream(dir / "in.raw", std::ios::binary) << input;
    const fs::path work = fs::path(SoundTrackPath()).parent_path();
    testsupport::SmallDisk disk(work, 64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs over the work folder: " << disk.Why();
    ASSERT_EQ(fs::path(SoundTrackPath()).parent_path(), work);
    PrivateAlsaConfig config(PrivateAlsaConfig::FilePcm("!default", dir / "in.raw"));
    BuildSoundDeviceList();
    UseLabel("44.1 kHz, stereo, 16-bit");

    Record([&] {
        EXPECT_TRUE(
            testsupport::WaitFor([&] { return m_debug.Contains("DataFromSoundIn : Error Writing Sound File"); }, 20s));
        // The video goes on meanwhile; sound has ended and its file is finished.
        EXPECT_EQ(g_recording.SoundFile.load(), nullptr);
    });
    const std::string wav = testsupport::FileContents(m_wav);
    ASSERT_GE(wav.size(), 46u);
    const std::uint32_t n = U32(wav, 42);
    EXPECT_EQ(wav.size(), 46u + n);
    EXPECT_EQ(U32(wav, 4), 38u + n);
    EXPECT_EQ(n % 4000, 0u);
    EXPECT_GT(n, 40000u);
    EXPECT_LE(46u + n + 4000, 64u * 1024 + 4096) << "a buffer that fitted was left out";
    EXPECT_TRUE(wav.compare(46, n, input, 0, n) == 0);
    EXPECT_TRUE(testsupport::ReadWithSox(m_wav).ok);
    // The stop sequence ran on the callback thread; the capture loop's own stop finds the
    // device closed.
    EXPECT_TRUE(m_debug.Contains("StopAudioRecording After waveInClose\n"));
    EXPECT_TRUE(m_debug.Contains("WaveInErrorMsg : The sound input device is not open. in Stop()"));
}

}   // namespace
