#include "support/PrivateDisplay.h"

#include "platform/display/XAuthority.h"
#include "support/Process.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

PrivateDisplay::PrivateDisplay(const std::string& size, bool withWindowManager, bool withSharedMemory,
                               bool withComposite) {
    if (const char* d = std::getenv("DISPLAY")) {
        m_previous = d;
        m_hadPrevious = true;
    }
    if (const char* a = std::getenv("XAUTHORITY")) m_previousAuthority = a;

    // Only clients with its cookie get in, as with every private display of ours.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-display-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    m_folder = pattern;
    const std::string authority = m_folder + "/Xauthority";
    if (!platform::WriteXAuthority(authority).empty()) return;

    int fds[2];
    if (pipe(fds) != 0) return;
    m_xvfb = StartServer({"Xvfb", "-displayfd", std::to_string(fds[1]), "-auth", authority, "-screen", "0", size,
                          "-nolisten", "tcp", "-noreset", withSharedMemory ? "+extension" : "-extension", "MIT-SHM",
                          "+extension", "XFIXES", withComposite ? "+extension" : "-extension", "Composite"},
                         fds[1]);
    close(fds[1]);
    if (m_xvfb <= 0) {
        close(fds[0]);
        return;
    }

    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(&p, 1, 100) > 0) {
            char c;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n') break;
            number += c;
        }
    }
    close(fds[0]);
    if (number.empty()) {
        StopServer(m_xvfb);
        return;
    }
    m_name = ":" + number;
    setenv("DISPLAY", m_name.c_str(), 1);
    setenv("XAUTHORITY", authority.c_str(), 1);

    if (withWindowManager) {
        m_wm = StartServer({"openbox", "--sm-disable"});
        XSession x;
        bool announced = false;
        const auto wmDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (x.Ok() && !(announced = x.HasWindowManager()) && std::chrono::steady_clock::now() < wmDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!announced || !x.WaitForWindowManager()) return;
    }
    m_ok = true;
}

PrivateDisplay::~PrivateDisplay() {
    StopServer(m_wm);
    StopServer(m_xvfb);
    if (m_hadPrevious) setenv("DISPLAY", m_previous.c_str(), 1);
    else unsetenv("DISPLAY");
    if (m_previousAuthority) setenv("XAUTHORITY", m_previousAuthority->c_str(), 1);
    else unsetenv("XAUTHORITY");
    std::error_code ec;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
}

bool PrivateDisplay::Screenshot(const std::string& pngPath) const {
    return Run({"import", "-display", m_name, "-window", "root", pngPath}).exitCode == 0;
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
}   // namespace

void PrivateDisplay::InstallForAllTests(const std::string& size, bool withWindowManager) {
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment(size, withWindowManager));
}

}   // namespace testsupport
