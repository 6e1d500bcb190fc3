// Velmora in a Wayland session: a headless weston with XWayland, the session asking Qt for
// Wayland. The program must come up as an X11 client of XWayland (the only windows it can
// embed and grab), and record a show there: rootless XWayland gives no picture of its root
// window, so this is the show window's own contents, read through Composite. The headless back
// end has no seat (no keyboard to focus, and XTEST pointer motion ends XWayland), so the walk
// sends its keys to the program's windows.

#include "desktop/ProgramRun.h"

#include "support/FileContents.h"
#include "support/Office.h"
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

constexpr std::uint32_t kRed = 0xC00000, kGreen = 0x00A000, kBlue = 0x0000C0;

// weston's headless back end with XWayland; the X display it listens on.
class HeadlessWeston {
public:
    explicit HeadlessWeston(const fs::path& runtime) : m_runtime(runtime) {
        fs::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        m_log = runtime / "weston.log";
        m_weston = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{"weston", "--backend=headless-backend.so", "--xwayland",
                                     "--socket=velmora-wayland", "--width=1280", "--height=1024", "--idle-time=0",
                                     "--log=" + m_log.string()},
            testsupport::Environment{{"XDG_RUNTIME_DIR", runtime.string()}});
        const std::regex listening("xserver listening on display (:[0-9]+)");
        for (int i = 0; i < 200 && m_display.empty() && m_weston->Running(); ++i) {
            std::smatch match;
            const std::string log = testsupport::FileContents(m_log);
            if (std::regex_search(log, match, listening)) m_display = match[1];
            else std::this_thread::sleep_for(50ms);
        }
    }
    const std::string& XDisplay() const { return m_display; }
    std::string Log() const { return testsupport::FileContents(m_log); }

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
    const testsupport::Environment session = {{"WAYLAND_DISPLAY", "velmora-wayland"},
                                              {"XDG_RUNTIME_DIR", (dir / "runtime").string()},
                                              {"DISPLAY", weston.XDisplay()},
                                              {"XDG_SESSION_TYPE", "wayland"},
                                              {"QT_QPA_PLATFORM", "wayland"},
                                              {"SAL_USE_VCLPLUGIN", "gtk3"},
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

// The wizard walked on XWayland, the show recorded there: the video shows the slides edge to
// edge, in order, at the chosen size.
TEST(WaylandSessionTest, RecordsADeckThroughXWayland) {
    testsupport::TempDir dir;
    std::string log;
    const fs::path program = desktoptest::InstallInto(dir / "prefix", &log);
    ASSERT_FALSE(program.empty()) << log;
    const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue};
    fs::create_directories(dir / "deck");
    const fs::path deck = testsupport::BuildSolidDeck(dir / "deck", "Colours.pptx", colours);
    ASSERT_FALSE(deck.empty());
    // The walk's runtime folder (beside the settings file) is weston's: the session's socket is there.
    HeadlessWeston weston(dir / "runtime");
    ASSERT_FALSE(weston.XDisplay().empty()) << "weston did not start XWayland:\n" << weston.Log();
    desktoptest::PresetSettings(dir / "registry.db", {2, 2, 640, 480, 10});

    testsupport::ScopedEnv display("DISPLAY", weston.XDisplay());
    desktoptest::WalkOptions walk{program, deck, dir / "registry.db"};
    walk.environment = {{"WAYLAND_DISPLAY", "velmora-wayland"},
                        {"XDG_SESSION_TYPE", "wayland"},
                        {"QT_QPA_PLATFORM", "wayland"},
                        {"SAL_USE_VCLPLUGIN", "gtk3"},
                        {"HOME", (dir / "home").string()}};
    walk.sendKeys = true;
    walk.timeoutSeconds = 150;
    const desktoptest::WalkResult result = desktoptest::WalkWizard(walk);
    ASSERT_TRUE(result.ok) << result.log << "\n" << weston.Log();
    EXPECT_EQ(result.video, deck.parent_path() / "Colours.avi");

    const auto video = desktoptest::DecodeVideo(result.video);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 640);
    EXPECT_EQ(video->height, 480);
    const desktoptest::ColourRuns runs = desktoptest::ColourSequence(*video, colours);
    EXPECT_EQ(runs.sequence, (std::vector<int>{0, 1, 2})) << result.log;
    EXPECT_LE(runs.unmatchedBetween, 2u);
    // Each slide for its two seconds (10 frames a second), give or take the show's own pace.
    ASSERT_EQ(runs.lengths.size(), 3u);
    EXPECT_NEAR(double(runs.lengths[1]), 20.0, 4.0);
}

}   // namespace
