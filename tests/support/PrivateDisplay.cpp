#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/prctl.h>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {
namespace {

// fork + exec rather than posix_spawn: the child must die with the test (a crashed or killed
// test binary must not leave an X server behind that holds ctest's output pipe open).
// keepFd stays open for the child (Xvfb's -displayfd); stdin/stdout/stderr go to /dev/null.
pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    int devnull = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(devnull, fd);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Openbox may drop a map request made right after it announced itself: it is ready once a
// probe window really gets mapped.
bool WindowManagerMapsWindows(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) return false;
    Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    bool mapped = false;
    for (int attempt = 0; attempt < 60 && !mapped; ++attempt) {
        XMapWindow(display, probe);
        XSync(display, False);
        for (int i = 0; i < 25 && !mapped; ++i) {
            XWindowAttributes attributes;
            mapped = XGetWindowAttributes(display, probe, &attributes) && attributes.map_state == IsViewable;
            if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    XDestroyWindow(display, probe);
    XCloseDisplay(display);
    return mapped;
}

void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) { pid = -1; return; }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool CommandSucceeds(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

PrivateDisplay::PrivateDisplay(const std::string& size, bool withWindowManager) {
    if (const char* d = std::getenv("DISPLAY")) { m_previous = d; m_hadPrevious = true; }

    int fds[2];
    if (pipe(fds) != 0) return;
    m_xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size, "-nolisten", "tcp",
                    "-noreset", "+extension", "MIT-SHM", "+extension", "XFIXES"},
                   fds[1]);
    close(fds[1]);
    if (m_xvfb <= 0) { close(fds[0]); return; }

    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(&p, 1, 100) > 0) {
            char c;
            ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n') break;
            number += c;
        }
    }
    close(fds[0]);
    if (number.empty()) { Stop(m_xvfb); return; }
    m_name = ":" + number;
    setenv("DISPLAY", m_name.c_str(), 1);

    if (withWindowManager) {
        m_wm = Spawn({"openbox", "--sm-disable"});
        // Ready once it has announced itself on the root window.
        bool ready = false;
        for (int i = 0; i < 150 && !ready; ++i) {
            ready = CommandSucceeds("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'");
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ready || !WindowManagerMapsWindows(m_name)) return;
    }
    m_ok = true;
}

PrivateDisplay::~PrivateDisplay() {
    Stop(m_wm);
    Stop(m_xvfb);
    if (m_hadPrevious) setenv("DISPLAY", m_previous.c_str(), 1);
    else unsetenv("DISPLAY");
}

bool PrivateDisplay::Screenshot(const std::string& pngPath) const {
    return CommandSucceeds("import -display " + m_name + " -window root '" + pngPath + "' 2>/dev/null");
}

namespace {
class DisplayEnvironment : public ::testing::Environment {
public:
    DisplayEnvironment(std::string size, bool wm) : m_size(std::move(size)), m_wm(wm) {}
    void SetUp() override {
        m_display = std::make_unique<PrivateDisplay>(m_size, m_wm);
        ASSERT_TRUE(m_display->Ok()) << "could not start Xvfb/openbox";
    }
    void TearDown() override { m_display.reset(); }

private:
    std::string m_size;
    bool m_wm;
    std::unique_ptr<PrivateDisplay> m_display;
};
}  // namespace

void PrivateDisplay::InstallForAllTests(const std::string& size, bool withWindowManager) {
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment(size, withWindowManager));
}

}  // namespace testsupport
