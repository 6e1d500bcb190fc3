// Velmora in a Wayland session: a headless weston with XWayland, the session asking Qt for
// Wayland. The program must come up as an X11 client of XWayland (the only windows it can
// embed and grab).

#include "desktop/ProgramRun.h"

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <regex>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// weston's headless back end with XWayland; the X display it listens on.
class HeadlessWeston {
public:
    explicit HeadlessWeston(const fs::path& runtime) : m_runtime(runtime) {
        fs::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        m_log = runtime / "weston.log";
        m_weston = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{"weston", "--backend=headless-backend.so", "--xwayland", "--socket=velmora-wayland",
                                     "--width=1280", "--height=1024", "--idle-time=0", "--log=" + m_log.string()},
            testsupport::Environment{{"XDG_RUNTIME_DIR", runtime.string()}});
        const std::regex listening("xserver listening on display (:[0-9]+)");
        for (int i = 0; i < 200 && m_display.empty() && m_weston->Running(); ++i) {
            std::smatch match;
            const std::string log = ReadAll(m_log);
            if (std::regex_search(log, match, listening)) m_display = match[1];
            else std::this_thread::sleep_for(50ms);
        }
    }
    const std::string& XDisplay() const { return m_display; }
    std::string Log() const { return ReadAll(m_log); }

private:
    fs::path m_runtime, m_log;
    std::unique_ptr<testsupport::ChildProcess> m_weston;
    std::string m_display;
};

TEST(WaylandSessionTest, TheProgramComesUpAsAnX11ClientOfXWayland) {
    testsupport::TempDir dir;
    std::string log;
    const fs::path program = desktoptest::InstallInto(dir / "prefix", &log);
    ASSERT_FALSE(program.empty()) << log;
    HeadlessWeston weston(dir / "runtime");
    ASSERT_FALSE(weston.XDisplay().empty()) << "weston did not start XWayland:\n" << weston.Log();

    desktoptest::PresetSettings(dir / "registry.db", {});
    const testsupport::Environment session = {
        {"WAYLAND_DISPLAY", "velmora-wayland"}, {"XDG_RUNTIME_DIR", (dir / "runtime").string()},
        {"DISPLAY", weston.XDisplay()},         {"XDG_SESSION_TYPE", "wayland"},
        {"QT_QPA_PLATFORM", "wayland"},         {"SAL_USE_VCLPLUGIN", "gtk3"},
        {"VELMORA_REGISTRY", (dir / "registry.db").string()}};
    testsupport::ChildProcess velmora({program.string()}, session);
    ASSERT_TRUE(velmora.Started()) << velmora.StartError();

    // Its wizard is mapped on XWayland's display (XWayland starts on the first X client).
    bool mapped = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!mapped && velmora.Running() && std::chrono::steady_clock::now() < deadline) {
        const auto search = testsupport::Run({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                              std::to_string(velmora.Pid()), "--name", "^Velmora$"},
                                             10s, {{"DISPLAY", weston.XDisplay()}});
        mapped = search.exitCode == 0 && !search.out.empty();
        if (!mapped) std::this_thread::sleep_for(200ms);
    }
    std::cout << "weston's XWayland display " << weston.XDisplay() << ", the wizard mapped there: " << mapped << "\n";
    EXPECT_TRUE(mapped) << "the wizard did not appear on XWayland; still running: " << velmora.Running() << "\n"
                        << weston.Log();
    velmora.End();
}

}  // namespace
