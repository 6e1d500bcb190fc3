#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {
namespace {

pid_t Spawn(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Own process group, so that a Ctrl-C on the test does not race our clean-up.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawnp(&pid, argv[0], actions, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    return pid;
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    m_xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size, "-nolisten", "tcp",
                    "-noreset", "+extension", "MIT-SHM", "+extension", "XFIXES"},
                   &actions);
    posix_spawn_file_actions_destroy(&actions);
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
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        m_wm = Spawn({"openbox", "--sm-disable"}, &quiet);
        posix_spawn_file_actions_destroy(&quiet);
        // Ready once it has announced itself on the root window.
        bool ready = false;
        for (int i = 0; i < 150 && !ready; ++i) {
            ready = CommandSucceeds("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'");
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ready) return;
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
