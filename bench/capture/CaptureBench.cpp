// Records a deck's slide show in the program's own slide show container, with the office's show
// embedded and the real recorder, as a recording made through the wizard (mode "own timings",
// recording started at once, AVI output); or plays the same show in the container without the
// recorder while ffmpeg's x11grab records the container's capture rectangle with the same codec.
// Reports the share of frame positions filled and the CPU time per recorded second of this
// process (the container and the recorder), of ffmpeg and of the office. Driven by run_bench.py.
//
//   velmora_capture_bench --deck DECK --out DIR --label NAME --width W --height H --fps F
//                         [--grabber velmora|x11grab] [--sound 1]
//
// With --sound 1 the recording takes sound too, in real time from a private PulseAudio null
// sink fed with a tone (44.1 kHz, stereo, 16-bit), as a recording with a microphone would.

#include "common/ContainerGlobals.h"
#include "common/RecordingState.h"
#include "common/UnattendedRun.h"
#include "platform/office/OfficeAutomationServer.h"
#include "platform/office/OfficeOptions.h"
#include "platform/office/OfficeProcesses.h"
#include "recorder/Recorder.h"
#include "settings/RegSettings.h"
#include "settings/SoundDeviceList.h"
#include "slideshow/PptContainerDlg.h"
#include "support/PrivateSound.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

namespace {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double OtherProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The office processes this program started, together.
double OfficeCpuSeconds() {
    double sum = 0;
    for (pid_t pid : platform::office::OurOfficeProcessIds()) sum += OtherProcessCpuSeconds(pid);
    return sum;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Sample {
    double process = 0, office = 0, wall = 0;
    static Sample Take() { return {ProcessCpuSeconds(), OfficeCpuSeconds(), Now()}; }
};

// ffmpeg's run, on a thread of its own: its CPU time from its rusage.
struct FfmpegRun {
    std::atomic<bool> done{false};
    std::atomic<pid_t> pid{0};
    int status = -1;
    double cpu = 0;
    Sample before, after;
    std::thread thread;

    void Start(std::vector<std::string> args) {
        thread = std::thread([this, args = std::move(args)] {
            before = Sample::Take();
            const pid_t child = fork();
            pid = child;
            if (child == 0) {
                std::vector<char*> argv;
                for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
                argv.push_back(nullptr);
                execvp(argv[0], argv.data());
                _exit(127);
            }
            int wstatus = 0;
            rusage usage{};
            if (child > 0 && wait4(child, &wstatus, 0, &usage) == child) {
                status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128;
                cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            }
            after = Sample::Take();
            done = true;
        });
    }
};

// Pictures stored, and the positions from the first to the last picture's time, by ffprobe.
std::pair<long, long> ProbePictures(const std::string& path, int fps) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    long stored = 0;
    double first = -1, last = 0;
    if (!pipe) return {0, 0};
    char line[64];
    while (std::fgets(line, sizeof line, pipe)) {
        const double t = std::atof(line);
        if (first < 0) first = t;
        last = std::max(last, t);
        ++stored;
    }
    pclose(pipe);
    return {stored, stored ? std::lround((last - first) * fps) + 1 : 0};
}

void StoreSettings(const std::string& out, const std::string& label, const std::string& deck, int width, int height,
                   int fps, bool sound, bool record) {
    CRegSettings settings;
    settings.Write(key::PPTFileName, deck);
    settings.Write(key::AVIFileName, out + "/velmora-" + label + ".avi");
    settings.Write(key::OutputFormat, "AVI");
    settings.Write(key::OutputFileName, out + "/velmora-" + label + "-output.avi");
    settings.Write(key::FrameRate, fps);
    settings.Write(key::VideoCompression, "Microsoft MPEG-4 Video Codec V1");
    settings.Write(key::Resolution, 6);
    settings.Write(key::ResolutionWidth, width);
    settings.Write(key::ResolutionHeight, height);
    settings.Write(key::CaptureSound, sound ? 1 : 0);
    settings.Write(key::SoundDevice, 0);
    settings.Write(key::AudioProperties, "44.1 kHz, stereo, 16-bit");
    settings.Write(key::RecordFrom, sound ? 1 : 0);
    settings.Write(key::SlideShowCaptureMode, 1);
    settings.Write(key::MouseCapture, 0);
    settings.Write(key::RecordAutomatically, record ? 1 : 0);
    settings.Write(key::DeleteIntermediateFile, 1);
    settings.Write(key::RunVideo, 0);
}

}   // namespace

int main(int argc, char** argv) {
    std::string out = ".", label = "run", deck, grabber = "velmora";
    int fps = 30, width = 1280, height = 720;
    bool sound = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--out") out = value;
        else if (key == "--label") label = value;
        else if (key == "--deck") deck = value;
        else if (key == "--fps") fps = std::atoi(value.c_str());
        else if (key == "--width") width = std::atoi(value.c_str());
        else if (key == "--height") height = std::atoi(value.c_str());
        else if (key == "--grabber") grabber = value;
        else if (key == "--sound") sound = value == "1";
    }
    const bool x11grab = grabber == "x11grab";
    if (deck.empty()) {
        std::fprintf(stderr, "--deck is needed\n");
        return 2;
    }

    setenv("VELMORA_REGISTRY", (out + "/registry-" + label + "-" + grabber + ".db").c_str(), 1);
    // A work folder of this run's own: runs at once must not share the raw capture.
    const std::string work = out + "/work-" + label + "-" + grabber;
    mkdir(work.c_str(), 0755);
    setenv("VELMORA_WORK_FOLDER", work.c_str(), 1);
    int qtArgc = 1;
    char name[] = "velmora_capture_bench";
    char* qtArgv[] = {name, nullptr};
    QApplication application(qtArgc, qtArgv);
    QCoreApplication::setApplicationName("Velmora");
    RegisterContainerClass();
    platform::office::RegisterOfficeAutomationServer();
    platform::office::OfficeOptions options = platform::office::GetOfficeOptions();
    options.startTimeout = std::chrono::seconds(180);
    options.loadTimeout = std::chrono::seconds(180);
    options.showStartTimeout = std::chrono::seconds(180);
    platform::office::SetOfficeOptions(options);

    std::unique_ptr<testsupport::PrivateSoundServer> soundServer;
    std::unique_ptr<testsupport::PrivateAlsaConfig> soundConfig;
    if (sound) {
        soundServer = std::make_unique<testsupport::PrivateSoundServer>();
        soundConfig = std::make_unique<testsupport::PrivateAlsaConfig>(testsupport::PrivateAlsaConfig::PulsePcm(
            "!default", soundServer->Socket().string(), testsupport::PrivateSoundServer::kMonitor));
        const std::string tone = out + "/tone-" + label + ".raw";
        {
            std::ofstream toneFile(tone, std::ios::binary);
            for (long i = 0; i < long(600 * 44100); ++i) {
                const auto v = std::int16_t((i / 50) % 2 ? 8000 : -8000);
                const char frame[4] = {char(v & 0xFF), char(v >> 8), char(v & 0xFF), char(v >> 8)};
                toneFile.write(frame, 4);
            }
        }
        soundServer->Play(tone);
        if (BuildSoundDeviceList().empty()) {
            std::fprintf(stderr, "no sound device\n");
            return 2;
        }
    }
    StoreSettings(out, label, deck, width, height, fps, sound, !x11grab);

    // The pointer away from the show, as a presenter's would be.
    if (Display* display = XOpenDisplay(nullptr)) {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, DisplayWidth(display, 0) - 1,
                     DisplayHeight(display, 0) - 1);
        XCloseDisplay(display);
    }

    // The recorder's run: from the first pass that shows the first slide to the loop's end.
    std::mutex mutex;
    bool started = false, ended = false;
    Sample first, last;
    double firstRecorded = 0;
    long filled = 0, positions = 0;
    UnattendedRun run;
    run.onSlideShown = [&](int, double recordedSeconds) {
        std::lock_guard lock(mutex);
        if (started) return;
        started = true;
        first = Sample::Take();
        firstRecorded = recordedSeconds;
    };
    run.onRecordingEnded = [&](long f, long p) {
        std::lock_guard lock(mutex);
        last = Sample::Take();
        filled = f;
        positions = p;
        ended = true;
    };
    run.onWarning = [](const std::string& text) { std::fprintf(stderr, "warning: %s\n", text.c_str()); };
    InstallUnattendedRun(&run);

    // Nobody is at this desk: a message box is told on the error output and answered with OK.
    int warnings = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            std::fprintf(stderr, "message box: %s\n", box->text().toStdString().c_str());
            ++warnings;
            box->done(QMessageBox::Ok);
        }
    });
    answer.start(200);

    CPptContainerDlg container(deck, 1, 1.0f, width, height, !x11grab, nullptr);

    // Without the recorder: the show runs as Play would run it, and ffmpeg records the
    // container's capture rectangle until the show reaches its end screen.
    FfmpegRun ffmpeg;
    platform::RECT rect{};
    std::string ffmpegFile = out + "/x11grab-" + label + ".avi";
    bool ffmpegStarted = false, stopSent = false;
    int polls = 0;
    std::int32_t slideCount = 0;
    QTimer poll;
    if (x11grab) {
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!ffmpegStarted && container.m_bStartedCompletely) {
                ffmpegStarted = true;
                try {
                    container.ResumeSlideShow();
                    container.ActivatePPTWindow();
                } catch (...) {
                    std::fprintf(stderr, "the show did not run\n");
                }
                GetCaptureRect(container.Handle(), rect);
                const CaptureSize size = GetCaptureSize(rect);
                rect.right = rect.left + size.width;
                rect.bottom = rect.top + size.height;
                ffmpeg.Start({"ffmpeg",
                              "-y",
                              "-v",
                              "error",
                              "-nostdin",
                              "-f",
                              "x11grab",
                              "-draw_mouse",
                              "0",
                              "-framerate",
                              std::to_string(fps),
                              "-video_size",
                              std::to_string(size.width) + "x" + std::to_string(size.height),
                              "-i",
                              std::string(std::getenv("DISPLAY")) + "+" + std::to_string(rect.left) + "," +
                                  std::to_string(rect.top),
                              "-c:v",
                              "mpeg4",
                              "-q:v",
                              "2",
                              "-g",
                              "1",
                              "-threads",
                              "2",
                              "-fps_mode",
                              "vfr",
                              ffmpegFile});
            }
            // The show's end screen ends ffmpeg's run (its own end on SIGINT); asked twice a
            // second only, so that the office is not kept busier than during a recording.
            if (ffmpegStarted && !stopSent && ++polls % 25 == 0) {
                try {
                    if (slideCount == 0) slideCount = container.GetSlideCount();
                    if (slideCount > 0 && container.GetCurrentShowPosition() > slideCount) stopSent = true;
                } catch (...) {
                    stopSent = true;
                }
                if (stopSent && ffmpeg.pid > 0) kill(ffmpeg.pid, SIGINT);
            }
            if (ffmpegStarted && ffmpeg.done) {
                poll.stop();
                container.OnClickedBtnStop();
            }
        });
        poll.start(20);
    }

    container.DoModal();
    CRecorder::WaitForCaptureThreads(60000);
    InstallUnattendedRun(nullptr);

    if (x11grab) {
        if (ffmpeg.thread.joinable()) ffmpeg.thread.join();
        // ffmpeg ends with 255 when SIGINT ended its run.
        if (!ffmpegStarted || (ffmpeg.status != 0 && !(stopSent && ffmpeg.status == 255))) {
            std::fprintf(stderr, "x11grab run failed (status %d)\n", ffmpeg.status);
            return 1;
        }
        const auto [grabbed, grabPositions] = ProbePictures(ffmpegFile, fps);
        const double wall = ffmpeg.after.wall - ffmpeg.before.wall;
        const double seconds = double(grabPositions) / fps;
        std::printf(
            "RESULT label=%s who=x11grab rect=%d,%d,%d,%d filled=%ld positions=%ld share=%.1f "
            "cpu_per_s=%.3f container_cpu_per_s=%.3f office_cpu_per_s=%.3f seconds=%.1f\n",
            label.c_str(), rect.left, rect.top, rect.Width(), rect.Height(), grabbed, grabPositions,
            100.0 * grabbed / double(std::max(1L, grabPositions)), ffmpeg.cpu / seconds,
            (ffmpeg.after.process - ffmpeg.before.process) / wall, (ffmpeg.after.office - ffmpeg.before.office) / wall,
            seconds);
        return 0;
    }

    std::lock_guard lock(mutex);
    if (!started || !ended || positions <= 0 || warnings > 0) {
        std::fprintf(stderr, "the recording did not run\n");
        return 1;
    }
    const double recorded = double(positions) / fps - firstRecorded;
    std::printf(
        "RESULT label=%s who=%s size=%dx%d filled=%ld positions=%ld share=%.1f cpu_per_s=%.3f "
        "office_cpu_per_s=%.3f seconds=%.1f\n",
        label.c_str(), sound ? "velmora+sound" : "velmora", container.m_nVideoWidth, container.m_nVideoHeight, filled,
        positions, 100.0 * filled / double(positions), (last.process - first.process) / recorded,
        (last.office - first.office) / recorded, recorded);
    return 0;
}
