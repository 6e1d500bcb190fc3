// A recording of a real LibreOffice Impress show: the show window is taken into the container
// stand-in's slide show pane, as the container does, and the recorded frames show the slides.

#include "RecorderTestSupport.h"

#include "recorder/Recorder.h"
#include "platform/window/Windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// After Qt and GoogleTest: Xlib's macros would clash with their names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

using namespace recordertest;

namespace {

// The show driver (bench/capture/office_show.py) as a child with a pipe each way.
class ShowProcess {
public:
    explicit ShowProcess(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~ShowProcess() {
        Stop();
        if (m_in >= 0) close(m_in);
        if (m_out >= 0) close(m_out);
    }
    // The first line the driver prints, within timeoutMs.
    std::string ReadLine(int timeoutMs) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        pollfd p{m_out, POLLIN, 0};
        while (std::chrono::steady_clock::now() < deadline) {
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(m_out, &c, 1) <= 0 || c == '\n') break;
            line += c;
        }
        return line;
    }
    void Stop() {
        if (m_pid <= 0) return;
        if (m_in >= 0) {
            (void)!write(m_in, "stop\n", 5);
            close(m_in);
            m_in = -1;
        }
        for (int i = 0; i < 300; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};

bool HasOfficeScripting() {
    return Run({"/usr/bin/python3", "-c", "import uno"}).exitCode == 0 && Run({"soffice", "--version"}).exitCode == 0;
}

// Takes the office's top-level window in as a child of host at 0,0 (withdrawn from the window
// manager first), and hands it back to the root window.
class EmbeddedWindow {
public:
    EmbeddedWindow(::Window window, ::Window host) : m_display(XOpenDisplay(nullptr)), m_window(window) {
        if (!m_display) return;
        Atom wmState = XInternAtom(m_display, "WM_STATE", False);
        XUnmapWindow(m_display, window);
        XUnmapEvent notify{};
        notify.type = UnmapNotify;
        notify.event = DefaultRootWindow(m_display);
        notify.window = window;
        XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   reinterpret_cast<XEvent*>(&notify));
        XSync(m_display, False);
        for (int i = 0; i < 300; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(m_display, window, wmState, 0, 2, False, AnyPropertyType, &type, &format, &items, &after,
                               &data);
            if (data) XFree(data);
            if (type == None) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XReparentWindow(m_display, window, host, 0, 0);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        m_ok = true;
    }
    ~EmbeddedWindow() {
        if (!m_display) return;
        if (m_ok) {
            XUnmapWindow(m_display, m_window);
            XReparentWindow(m_display, m_window, DefaultRootWindow(m_display), 0, 0);
            XSync(m_display, False);
        }
        XCloseDisplay(m_display);
    }
    bool Ok() const { return m_ok; }

private:
    Display* m_display;
    ::Window m_window;
    bool m_ok = false;
};

class OfficeShowTest : public RecorderFixture {};

TEST_F(OfficeShowTest, RecordsTheSlidesOfARealShow) {
    if (!HasOfficeScripting()) GTEST_SKIP() << "no LibreOffice with python3-uno";
    TestContainer container(kWidth, kHeight);
    ASSERT_TRUE(container.Ok());
    ASSERT_TRUE(container.WaitUntilShown(Qt::red));

    // Three still slides of 2 s each: red, blue, green (the driver's first colours).
    ShowProcess show({"/usr/bin/python3", std::string(VELMORA_SOURCE_DIR) + "/bench/capture/office_show.py", "--width",
                      std::to_string(kWidth), "--height", std::to_string(kHeight), "--slides", "3", "--seconds", "2",
                      "--no-transitions"});
    const std::string ready = show.ReadLine(120000);
    ASSERT_EQ(ready.rfind("READY", 0), 0u) << ready;

    platform::HWND office = 0;
    for (platform::HWND w : platform::EnumTopLevelWindows())
        if (platform::GetClassName(w) == "libreoffice-impress" && platform::IsWindowVisible(w)) office = w;
    ASSERT_NE(office, 0u);
    {
        EmbeddedWindow embedded(::Window(office), ::Window(container.SlideShowHandle()));
        ASSERT_TRUE(embedded.Ok());
        container.Publish();
        CRecorder* recorder = CRecorder::GetInstance();
        recorder->StartOrResume();
        ASSERT_TRUE(PumpUntil([&] { return container.passes >= 25; }));   // 5 s
        recorder->StopRecording();
        ASSERT_TRUE(WaitForCaptureEnd());
    }
    show.Stop();

    EXPECT_TRUE(container.errors.empty());
    const std::string saved = SavedPath();
    const VideoFacts facts = Probe(saved);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.width, kWidth);
    EXPECT_EQ(facts.height, kHeight);
    const DecodedFrames decoded = Decode(saved, kWidth, kHeight, 5);
    ASSERT_TRUE(decoded.ok);
    // Left of the slide's text, inside the slide (16:9, letterboxed in 4:3).
    const QColor slides[] = {QColor(0xC0392B), QColor(0x2471A3), QColor(0x229954)};
    int last = -1, seen = 0;
    for (std::size_t i = 0; i < decoded.frames.size(); ++i) {
        const QColor c = decoded.At(i, 16, kHeight / 2);
        for (int s = 0; s < 3; ++s) {
            if (!Near(c, slides[s], 30)) continue;
            EXPECT_GE(s, last) << "frame " << i;   // in the deck's order
            if (s != last) ++seen;
            last = s;
        }
    }
    EXPECT_GE(seen, 2);
}

}  // namespace
