// Records a running slide show with the recorder exactly as the program does (capture thread,
// frame capture loop, AVI writer with the default compressor), for a given time, and reports
// how many frame positions were written and the CPU time it took. Driven by run_bench.py.
//
//   velmora_capture_bench --out DIR --label NAME --seconds S --fps F
//                         (--show-class CLASS | --rect X,Y,W,H) [--office-pid PID] [--sound 1]
//
// With --sound 1 the recording takes sound too, in real time from a private PulseAudio null
// sink fed with a tone (44.1 kHz, stereo, 16-bit), as a recording with a microphone would.
//
// A container stand-in of class "PPTContainerDlgClass" is laid under the show window (client
// area = the show plus the toolbar strip), so the capture rectangle is exactly the show.

#include "common/ContainerGlobals.h"
#include "common/RegisteredMessages.h"
#include "platform/debug/DebugOutput.h"
#include "platform/sync/ManualResetEvent.h"
#include "platform/window/Messages.h"
#include "platform/window/Windows.h"
#include "recorder/Recorder.h"
#include "settings/RegSettings.h"
#include "settings/SoundDeviceList.h"
#include "support/PrivateSound.h"
#include "audio/AudioCapture.h"
#include "common/RecordingState.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kStrip = 2 * 23;

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double OtherProcessCpuSeconds(long pid) {
    if (pid <= 0) return 0;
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

class Container : public platform::MessageTarget {
public:
    Container(QWidget* window) : MessageTarget(window) {}

protected:
    bool OnRegisteredMessage(unsigned int message, platform::WPARAM wParam, platform::LPARAM,
                             platform::LRESULT& result) override {
        if (message == UWM_RECORDER_ERROR) {
            std::fprintf(stderr, "recorder error %d\n", int(std::intptr_t(wParam)));
            errors++;
        } else if (message != UWM_IS_SLIDESHOW_ENDED && message != UWM_SLIDESHOWEND) {
            return false;
        }
        result = 1;
        return true;
    }

public:
    int errors = 0;
};

void Pump(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = ".", label = "run", showClass;
    double seconds = 60;
    int fps = 30;
    long officePid = 0;
    platform::RECT rect{};
    bool haveRect = false;
    bool sound = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--out") out = value;
        else if (key == "--label") label = value;
        else if (key == "--seconds") seconds = std::atof(value.c_str());
        else if (key == "--fps") fps = std::atoi(value.c_str());
        else if (key == "--office-pid") officePid = std::atol(value.c_str());
        else if (key == "--show-class") showClass = value;
        else if (key == "--sound") sound = value == "1";
        else if (key == "--rect") {
            int x, y, w, h;
            if (std::sscanf(value.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) == 4) {
                rect = {x, y, x + w, y + h};
                haveRect = true;
            }
        }
    }
    QApplication application(argc, argv);

    if (!haveRect) {
        platform::HWND show = 0;
        for (platform::HWND w : platform::EnumTopLevelWindows())
            if (platform::GetClassName(w) == showClass && platform::IsWindowVisible(w)) show = w;
        if (!show || !platform::GetClientRectOnScreen(show, rect)) {
            std::fprintf(stderr, "no show window of class %s\n", showClass.c_str());
            return 2;
        }
    }
    const int width = rect.Width(), height = rect.Height();

    setenv("VELMORA_REGISTRY", (out + "/registry-" + label + ".db").c_str(), 1);
    CRegSettings settings;
    settings.WriteString(kSectionFileProperties, "AVIFileName", out + "/velmora-" + label + ".avi");
    settings.WriteNumber(kSectionAVSettings, "FrameRate", fps);
    settings.WriteNumber(kSectionAVSettings, "CaptureSound", sound ? 1 : 0);
    settings.WriteNumber(kSectionPPTSettings, "MouseCapture", 0);

    std::unique_ptr<testsupport::PrivateSoundServer> soundServer;
    std::unique_ptr<testsupport::PrivateAlsaConfig> soundConfig;
    if (sound) {
        soundServer = std::make_unique<testsupport::PrivateSoundServer>();
        soundConfig = std::make_unique<testsupport::PrivateAlsaConfig>(testsupport::PrivateAlsaConfig::PulsePcm(
            "!default", soundServer->Socket().string(), testsupport::PrivateSoundServer::kMonitor));
        const std::string tone = out + "/tone-" + label + ".raw";
        {
            std::ofstream toneFile(tone, std::ios::binary);
            for (long i = 0; i < long((seconds + 60) * 44100); ++i) {
                const auto v = std::int16_t((i / 50) % 2 ? 8000 : -8000);
                const char frame[4] = {char(v & 0xFF), char(v >> 8), char(v & 0xFF), char(v >> 8)};
                toneFile.write(frame, 4);
            }
        }
        soundServer->Play(tone);
        settings.WriteString(kSectionAVSettings, "AudioProperties", "44.1 kHz, stereo, 16-bit");
        settings.WriteNumber(kSectionAVSettings, "SoundDevice", 0);
        if (BuildSoundDeviceList().empty()) {
            std::fprintf(stderr, "no sound device\n");
            return 2;
        }
        // The monitor gives nothing until the player's sound gets through.
        InitAudioRecording();
        RecordingActive = 1;
        StartAudioRecording(&CaptureFormat);
        for (int i = 0; i < 1500 && std::ifstream(SoundTrackPath(), std::ios::ate).tellg() < 46 + 40000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        RecordingActive = 0;
        StopAudioRecording();
        ClearAudioFile();
    }

    // The container stand-in, under the show.
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    window.setGeometry(rect.left, rect.top, width, height + kStrip);
    QWidget pane(&window);
    pane.setAttribute(Qt::WA_NativeWindow);
    pane.setGeometry(0, 0, width, height);
    Display* display = XOpenDisplay(nullptr);
    XClassHint hint;
    std::string className = kContainerWindowClass;
    hint.res_name = className.data();
    hint.res_class = className.data();
    XSetClassHint(display, Window(window.winId()), &hint);
    pane.winId();
    window.show();
    window.lower();
    XLowerWindow(display, Window(window.winId()));
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, rect.left + width + 50, rect.top + height + 50);
    XSync(display, False);
    platform::SetWindowText(static_cast<platform::HWND>(pane.winId()), kSlideShowWindowTitle);
    Container container(&window);
    Pump([] { return false; }, 0.5);
    // Wherever the window manager put it: its client area starts where the show does.
    for (int attempt = 0; attempt < 20; ++attempt) {
        platform::RECT client;
        if (!platform::GetClientRectOnScreen(container.Handle(), client)) break;
        if (client.left == rect.left && client.top == rect.top) break;
        window.move(window.pos() + QPoint(rect.left - client.left, rect.top - client.top));
        Pump([] { return false; }, 0.2);
    }
    window.lower();

    g_hContainerWnd.store(container.Handle());
    g_hDlgPositionedEvent.Set(std::make_shared<platform::ManualResetEvent>(kDlgPositionedEventName, true));

    std::string summary;
    std::mutex summaryMutex;
    platform::SetDebugSink([&](std::string_view text) {
        if (text.find("frames written") != std::string_view::npos) {
            std::lock_guard lock(summaryMutex);
            summary = std::string(text);
        }
    });

    CRecorder* recorder = CRecorder::GetInstance();
    recorder->StartOrResume();
    // The writer opens on the capture thread: count from the first pass on.
    Pump([] { return false; }, 0.3);
    const double cpuStart = ProcessCpuSeconds(), officeStart = OtherProcessCpuSeconds(officePid);
    const auto wallStart = std::chrono::steady_clock::now();
    Pump([] { return CRecorder::RunningCaptureThreads() == 0; }, seconds);
    recorder->StopRecording();
    const double cpu = ProcessCpuSeconds() - cpuStart, office = OtherProcessCpuSeconds(officePid) - officeStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    Pump([] { return CRecorder::RunningCaptureThreads() == 0; }, 120);
    platform::SetDebugSink({});

    unsigned frames = 0, positions = 0;
    {
        std::lock_guard lock(summaryMutex);
        std::sscanf(summary.c_str(), "RecordVideo --- %u frames written, %u positions", &frames, &positions);
    }
    CRegSettings after;
    std::printf("RESULT label=%s rect=%d,%d,%d,%d frames=%u positions=%u share=%.1f cpu_per_s=%.3f "
                "office_cpu_per_s=%.3f wall=%.1f errors=%d file=%s\n",
                label.c_str(), rect.left, rect.top, width, height, frames, positions,
                positions ? 100.0 * frames / positions : 0.0, cpu / wall, office / wall, wall, container.errors,
                after.ReadString(kSectionFileProperties, "AVIFileName", "").c_str());
    XCloseDisplay(display);
    return container.errors ? 1 : 0;
}
