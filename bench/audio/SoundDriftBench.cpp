// How far the sound track drifts from the picture over a long recording. Sound capture runs as
// the frame capture loop drives it (InitAudioRecording, StartAudioRecording, ..., with
// RecordingActive set), and the picture's length is what the recorder's frame clock gives for
// the same time: the positions of the elapsed milliseconds at the frame rate. Once a minute,
// and at the end from the finished file, it prints the sound's length, the picture's, and the
// difference (with one buffer of granularity while it runs).
//
//   velmora_sound_drift_bench [--minutes 10] [--fps 25] [--label "44.1 kHz, stereo, 16-bit"]
//                             [--machine] [--unfollowed] [--verbose]
//
// The recording clock is published as the capture loop publishes it, so the sound capture keeps
// to it (SoundClockFollower). By default the sound comes from a private PulseAudio null sink fed
// by pacat; that sink's clock runs some 300 ppm fast against the system's. With --machine it comes
// from this machine's own default input (a real microphone, whose clock is its own).

#include "audio/AudioCapture.h"
#include "audio/AudioFormat.h"
#include "common/RecordingState.h"
#include "platform/capture/MillisecondClock.h"
#include "platform/debug/DebugOutput.h"
#include "settings/RegSettings.h"
#include "settings/SoundDeviceList.h"
#include "support/PrivateSound.h"
#include "support/TempDir.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::uint32_t DataSizeOf(const std::string& wav) {
    std::ifstream in(wav, std::ios::binary);
    unsigned char size[4] = {};
    in.seekg(42);
    in.read(reinterpret_cast<char*>(size), 4);
    return std::uint32_t(size[0]) | std::uint32_t(size[1]) << 8 | std::uint32_t(size[2]) << 16 |
           std::uint32_t(size[3]) << 24;
}

double PictureSeconds(std::uint64_t elapsedMs, std::uint32_t fps) {
    return double(elapsedMs * fps / 1000) / fps;   // positions 0 .. n - 1 cover n frames
}

}   // namespace

int main(int argc, char** argv) {
    double minutes = 10;
    std::uint32_t fps = 25;
    std::string label = "44.1 kHz, stereo, 16-bit";
    bool machine = false;
    bool verbose = false;
    bool unfollowed = false;   // the clock not published: the device's own drift
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--machine") machine = true;
        else if (arg == "--unfollowed") unfollowed = true;
        else if (arg == "--verbose") verbose = true;
        else if (arg == "--minutes" && i + 1 < argc) minutes = std::atof(argv[++i]);
        else if (arg == "--fps" && i + 1 < argc) fps = std::uint32_t(std::atoi(argv[++i]));
        else if (arg == "--label" && i + 1 < argc) label = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: %s [--minutes N] [--fps N] [--label TEXT] [--machine] [--unfollowed] [--verbose]\n",
                         argv[0]);
            return 2;
        }
    }
    if (fps == 0 || minutes <= 0) return 2;
    // The capture's own debug texts only with --verbose; its failures are reported below.
    if (!verbose) platform::SetDebugSink([](std::string_view) {});

    testsupport::TempDir dir;
    setenv("VELMORA_REGISTRY", (dir / "registry.db").c_str(), 1);
    std::unique_ptr<testsupport::PrivateSoundServer> server;
    std::unique_ptr<testsupport::PrivateAlsaConfig> alsa;
    if (!machine) {
        server = std::make_unique<testsupport::PrivateSoundServer>();
        alsa = std::make_unique<testsupport::PrivateAlsaConfig>(testsupport::PrivateAlsaConfig::PulsePcm(
            "!default", server->Socket().string(), testsupport::PrivateSoundServer::kMonitor));
        // A tone as long as the recording and a little more; pacat plays it from the file.
        const fs::path tone = dir / "tone.raw";
        std::ofstream out(tone, std::ios::binary);
        const long frames = long((minutes * 60 + 30) * 44100);
        for (long i = 0; i < frames; ++i) {
            const auto v = std::int16_t(8000 * std::sin(2 * M_PI * 440 * double(i % 44100) / 44100.0));
            const char frame[4] = {char(v & 0xFF), char(v >> 8), char(v & 0xFF), char(v >> 8)};
            out.write(frame, 4);
        }
        out.close();
        server->Play(tone);
    }
    const auto names = BuildSoundDeviceList();
    if (names.empty()) {
        std::fprintf(stderr, "no capture device\n");
        return 1;
    }
    CRegSettings settings;
    settings.Write(key::AVIFileName, (dir / "talk.avi").string());
    settings.Write(key::AudioProperties, label.c_str());
    settings.Write(key::SoundDevice, 0);
    std::printf("device \"%s\", %s, %u frames per second, %.1f minutes\n", names[0].c_str(), label.c_str(), fps,
                minutes);

    g_recording.Reset();
    if (!machine) {
        // The monitor gives nothing until the player's sound gets through.
        InitAudioRecording();
        g_recording.RecordingActive = true;
        StartAudioRecording(&g_recording.CaptureFormat);
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (fs::file_size(SoundTrackPath()) < 46 + 40000 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        g_recording.RecordingActive = false;
        StopAudioRecording();
        ClearAudioFile();
    }

    InitAudioRecording();
    g_recording.RecordingActive = true;
    if (!StartAudioRecording(&g_recording.CaptureFormat)) {
        std::fprintf(stderr, "the device did not start\n");
        return 1;
    }
    const auto start = Clock::now();
    // The recording clock, published as the capture loop publishes it: the sound follows it.
    const std::uint32_t startMs = platform::TimeGetTime();
    if (!unfollowed) g_recording.RecordingClockOrigin = startMs;
    const std::string wav = SoundTrackPath();
    const double bytesPerSecond = g_recording.CaptureFormat.nAvgBytesPerSec;
    const auto total = std::chrono::milliseconds(std::int64_t(minutes * 60000));
    std::printf("%8s %12s %12s %12s\n", "minute", "picture s", "sound s", "sound - picture ms");
    for (int minute = 1; Clock::now() - start < total; ++minute) {
        const auto at = std::min(start + std::chrono::minutes(minute), start + total);
        std::this_thread::sleep_until(at);
        const auto elapsedMs = std::uint64_t(platform::TimeGetTime() - startMs);
        const double sound = double(fs::file_size(wav) - 46) / bytesPerSecond;
        const double picture = PictureSeconds(elapsedMs, fps);
        std::printf("%8d %12.3f %12.3f %12.1f\n", minute, picture, sound, (sound - picture) * 1000);
        std::fflush(stdout);
    }
    const auto elapsedMs = std::uint64_t(platform::TimeGetTime() - startMs);
    g_recording.RecordingClockOrigin = -1;
    g_recording.RecordingActive = false;
    StopAudioRecording();
    ClearAudioFile();
    const double sound = double(DataSizeOf(wav)) / bytesPerSecond;
    const double picture = PictureSeconds(elapsedMs, fps);
    std::printf(
        "finished: picture %.3f s, sound %.3f s, difference %+.1f ms (one frame is %.1f ms, one buffer %.1f ms)\n",
        picture, sound, (sound - picture) * 1000, 1000.0 / fps, 1000000.0 / g_recording.CaptureFormat.nSamplesPerSec);
    return 0;
}
