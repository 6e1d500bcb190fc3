// What the merge of a recording with its sound track costs:
//  - time: Merge_Video_And_Sound_File on a 10-minute 1280x720 capture (written by our own AVI
//    writer from slide-like frames: a new slide every 10 s after a half-second cross-fade) and
//    a 10-minute 44.1 kHz 16-bit stereo WAV file, beside a plain copy of the same bytes (both
//    files read and written in 1 MiB blocks, as cp would); the median of several rounds, all
//    from the page cache;
//  - memory: the peak resident size of a process that only merges, for recordings of 1, 5
//    and 10 minutes.
// Run by hand, two cores as a user's laptop:  taskset -c 0,1 build/bin/velmora_merge_bench
// Options: --minutes N (default 10), --rounds N (default 5). For profiling the merge alone:
//   velmora_merge_bench --make-inputs DIR MINUTES FPS, then
//   velmora_merge_bench --merge-only DIR/capture.avi DIR/sound.wav OUT.avi FPS

#include "SlideFrames.h"

#include "platform/capture/DibSection.h"
#include "platform/debug/DebugOutput.h"
#include "recorder/AviFile.h"
#include "recorder/MergeVideoAndSoundFile.h"
#include "common/RecordingState.h"
#include "settings/CompressorList.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The raw capture of a slide show: positions at `fps`, a slide every 10 s entered by a
// half-second cross-fade; still frames are handed to the writer like any other.
bool MakeCapture(const std::string& path, int fps, int minutes) {
    g_recording.Reset();
    g_recording.CurrentFrameRate = fps;
    g_recording.CurrentQuality = 80;
    CAviFile writer;
    if (writer.Initialise(path, kWidth, kHeight) != 0) return false;
    platform::DibSection shown, next, frame;
    shown.Create(kWidth, kHeight);
    next.Create(kWidth, kHeight);
    frame.Create(kWidth, kHeight);
    bench::RenderSlide(shown, 0);
    const std::size_t bytes = std::size_t(kWidth) * kHeight * 4;
    const int positions = minutes * 60 * fps;
    const int perSlide = 10 * fps;
    const int fade = std::max(1, fps / 2);
    for (int p = 0; p < positions; ++p) {
        const int slide = p / perSlide;
        const int inSlide = p % perSlide;
        const platform::DibSection* source = &shown;
        if (slide > 0 && inSlide == 0) bench::RenderSlide(next, slide);
        if (slide > 0 && inSlide < fade) {
            bench::RenderFade(frame, shown, next, 100 * (inSlide + 1) / (fade + 1));
            source = &frame;
        } else if (slide > 0 && inSlide == fade) {
            std::memcpy(shown.Bits(), next.Bits(), bytes);   // the fade is over
        }
        writer.AppendNewFrame(*source, std::uint32_t(p));
    }
    writer.ReleaseMemory();
    return true;
}

void PutU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// A WAV file as the sound writer lays it out (18-byte 'fmt ', data at 46): a quiet tone.
bool MakeWave(const std::string& path, int minutes) {
    const std::uint32_t blockAlign = 2 * kChannels;
    const std::uint64_t dataBytes = std::uint64_t(minutes) * 60 * kSampleRate * blockAlign;
    std::vector<std::uint8_t> header(46, 0);
    std::memcpy(&header[0], "RIFF", 4);
    PutU32(header, 4, std::uint32_t(38 + dataBytes));
    std::memcpy(&header[8], "WAVEfmt ", 8);
    PutU32(header, 16, 18);
    PutU16(header, 20, 1);
    PutU16(header, 22, kChannels);
    PutU32(header, 24, kSampleRate);
    PutU32(header, 28, kSampleRate * blockAlign);
    PutU16(header, 32, std::uint16_t(blockAlign));
    PutU16(header, 34, 16);
    std::memcpy(&header[38], "data", 4);
    PutU32(header, 42, std::uint32_t(dataBytes));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(header.data(), 1, header.size(), f);
    std::vector<std::int16_t> second(std::size_t(kSampleRate) * kChannels);
    for (int i = 0; i < kSampleRate; ++i)
        for (int c = 0; c < kChannels; ++c)
            second[std::size_t(i) * kChannels + c] = std::int16_t(3000 * std::sin(2 * M_PI * 440 * i / kSampleRate));
    for (int s = 0; s < minutes * 60; ++s) std::fwrite(second.data(), sizeof(std::int16_t), second.size(), f);
    return std::fclose(f) == 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> buffer(1 << 20);
    while (ok) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = write(out, buffer.data(), std::size_t(n)) == n;
    }
    if (in >= 0) close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    return ok;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The peak resident size of this process so far, in KiB (VmHWM).
long PeakKiB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
    if (f) std::fclose(f);
    return kib;
}

// Peak resident size in MiB of a fresh process of this program that merges once (it reports
// its own peak: a spawned child's rusage would also count the parent it was spawned from).
double MergePeakMiB(const std::string& video, const std::string& sound, const std::string& out, int fps) {
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string fpsText = std::to_string(fps);
    std::vector<std::string> args = {self, "--merge-only", video, sound, out, fpsText};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(pipeFds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::atol(text.c_str()) / 1024.0;
}

double SizeMiB(const std::string& path) { return double(fs::file_size(path)) / (1 << 20); }

}   // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--merge-only") == 0) {
        platform::SetDebugSink([](std::string_view) {});
        g_recording.CaptureFrameRate = std::atoi(argv[5]);
        const int result = Merge_Video_And_Sound_File(argv[2], argv[3], argv[4]);
        std::printf("%ld\n", PeakKiB());
        return result;
    }
    if (argc == 5 && std::strcmp(argv[1], "--make-inputs") == 0) {
        // For profiling by hand: writes capture.avi and sound.wav into a folder.
        platform::SetDebugSink([](std::string_view) {});
        setenv("VELMORA_REGISTRY", (fs::path(argv[2]) / "registry.db").c_str(), 1);
        BuildCompressorList();
        const int m = std::atoi(argv[3]);
        return MakeCapture((fs::path(argv[2]) / "capture.avi").string(), std::atoi(argv[4]), m) &&
                       MakeWave((fs::path(argv[2]) / "sound.wav").string(), m)
                   ? 0
                   : 1;
    }
    int minutes = 10, rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--minutes") == 0) minutes = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    platform::SetDebugSink([](std::string_view) {});

    const fs::path folder = fs::temp_directory_path() / ("velmora-merge-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // A private settings store: the default compressor, nothing of the user's.
    setenv("VELMORA_REGISTRY", (folder / "registry.db").c_str(), 1);
    BuildCompressorList();

    std::printf("merge of a %d-minute %dx%d capture with %d Hz %d-channel 16-bit sound, median of %d rounds\n", minutes,
                kWidth, kHeight, kSampleRate, kChannels, rounds);
    std::printf("%-5s %10s %10s %10s %10s %8s\n", "fps", "input MiB", "copy s", "merge s", "merged MiB", "ratio");
    const std::string sound = (folder / "sound.wav").string();
    if (!MakeWave(sound, minutes)) return 1;
    bool withinGoal = true;
    for (int fps : {5, 30}) {
        const std::string video = (folder / ("capture" + std::to_string(fps) + ".avi")).string();
        const std::string merged = (folder / "merged.avi").string();
        if (!MakeCapture(video, fps, minutes)) {
            std::fprintf(stderr, "cannot write the capture\n");
            return 1;
        }
        g_recording.CaptureFrameRate = fps;
        std::vector<double> copies, merges;
        CopyFile(video, folder / "copy.avi");   // warm the page cache
        CopyFile(sound, folder / "copy.wav");
        for (int r = 0; r < rounds; ++r) {
            fs::remove(folder / "copy.avi");
            fs::remove(folder / "copy.wav");
            auto t0 = Clock::now();
            CopyFile(video, folder / "copy.avi");
            CopyFile(sound, folder / "copy.wav");
            copies.push_back(Seconds(Clock::now() - t0));

            fs::remove(merged);
            t0 = Clock::now();
            const int result = Merge_Video_And_Sound_File(video, sound, merged);
            merges.push_back(Seconds(Clock::now() - t0));
            if (result != 0) {
                std::fprintf(stderr, "merge failed: %d\n", result);
                return 1;
            }
        }
        const double copy = Median(copies), merge = Median(merges);
        std::printf("%-5d %10.1f %10.3f %10.3f %10.1f %7.2fx\n", fps, SizeMiB(video) + SizeMiB(sound), copy, merge,
                    SizeMiB(merged), merge / copy);
        withinGoal = withinGoal && merge <= 1.5 * copy;
        fs::remove(merged);
        fs::remove(video);
    }
    fs::remove(sound);

    std::printf("\npeak resident memory of a merge (a process of its own), 30 fps\n");
    std::printf("%-8s %10s %10s\n", "minutes", "input MiB", "peak MiB");
    for (int m : {1, 5, 10}) {
        const std::string video = (folder / "capture.avi").string();
        const std::string wave = (folder / "sound.wav").string();
        if (!MakeCapture(video, 30, m) || !MakeWave(wave, m)) return 1;
        const double peak = MergePeakMiB(video, wave, (folder / "merged.avi").string(), 30);
        std::printf("%-8d %10.1f %10.1f\n", m, SizeMiB(video) + SizeMiB(wave), peak);
        fs::remove(folder / "merged.avi");
    }
    ReleaseCompressorList();
    fs::remove_all(folder);
    std::printf("\ntime goal (merge at most 1.5 x the copy): %s\n", withinGoal ? "met" : "NOT met");
    return 0;
}
