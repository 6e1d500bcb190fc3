// The installed program on desktops that are more than a bare test display: a user who may not
// write to the program's folder, a screen saver that would blank the screen during a long
// recording, a desktop scale of 2, and the fonts that decks name.

#include "desktop/ProgramRun.h"

#include "support/Office.h"
#include "support/FileContents.h"
#include "support/PrivateDisplay.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <atomic>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace desktoptest;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kRed = 0xC00000, kGreen = 0x00A000, kBlue = 0x0000C0, kYellow = 0xE0C000, kGrey = 0x808080;

std::string Describe(const WalkResult& walk) { return "the walk's output:\n" + walk.log; }

// Keeps what a failed walk made for a look afterwards, when VELMORA_TEST_ARTIFACTS names a folder.
void KeepArtifacts(const std::string& name, const WalkResult& walk, const fs::path& shots) {
    const char* folder = std::getenv("VELMORA_TEST_ARTIFACTS");
    if (!folder || !*folder || !::testing::Test::HasFailure()) return;
    const fs::path target = fs::path(folder) / name;
    std::error_code ec;
    fs::create_directories(target, ec);
    if (!walk.video.empty())
        fs::copy(walk.video, target / walk.video.filename(), fs::copy_options::overwrite_existing, ec);
    fs::copy(shots, target / "shots", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    std::ofstream(target / "walk.log") << walk.log;
}

class DesktopSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Other users must reach what is made here (the program run as another user).
        chmod(m_dir.Path().c_str(), 0755);
        m_prefix = m_dir / "prefix";
        std::string log;
        m_program = InstallInto(m_prefix, &log);
        ASSERT_FALSE(m_program.empty()) << "cmake --install failed:\n" << log;
        m_work = m_dir / "work";
        fs::create_directories(m_work);
    }

    fs::path Deck(const std::vector<std::uint32_t>& colours) {
        return testsupport::BuildSolidDeck(m_work, "Colours.pptx", colours);
    }

    testsupport::TempDir m_dir;
    fs::path m_prefix, m_program, m_work;
};

TEST_F(DesktopSessionTest, InstallPutsEverythingWhereADesktopLooks) {
    struct stat link;
    ASSERT_EQ(lstat((m_prefix / "bin" / "velmora").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(fs::canonical(m_prefix / "bin" / "velmora"), fs::canonical(m_prefix / "lib" / "velmora" / "velmora"));
    for (const char* file :
         {"bin/velmora-reg", "share/applications/velmora.desktop", "share/icons/hicolor/scalable/apps/velmora.svg",
          "share/icons/hicolor/48x48/apps/velmora.png", "share/icons/hicolor/256x256/apps/velmora.png",
          "share/velmora/samples/Velmora-Sample.pptx", "share/metainfo/com.quillstane.Velmora.metainfo.xml",
          "share/bash-completion/completions/velmora-batch", "share/man/man1/velmora.1.gz",
          "share/man/man1/velmora-batch.1.gz", "share/man/man1/velmora-reg.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(m_prefix / file)) << file;
    // The help file is installed beside the program whenever the build made one.
    const fs::path builtHelp = fs::path(std::getenv("VELMORA_BINARY_DIR")) / "bin" / "Velmora.Chm";
    if (fs::exists(builtHelp)) {
        EXPECT_TRUE(fs::is_regular_file(m_prefix / "lib" / "velmora" / "Velmora.Chm"));
    }

    const auto validate =
        testsupport::Run({"desktop-file-validate", (m_prefix / "share/applications/velmora.desktop").string()});
    EXPECT_EQ(validate.exitCode, 0) << validate.out << validate.err;
    EXPECT_EQ(validate.out + validate.err, "");
    const std::string text = testsupport::FileContents(m_prefix / "share/applications/velmora.desktop");
    // A file manager opens a presentation with it.
    EXPECT_NE(text.find("\nExec=velmora %f\n"), std::string::npos);
    for (const char* type : {"application/vnd.ms-powerpoint;",
                             "application/vnd.openxmlformats-officedocument.presentationml.presentation;",
                             "application/vnd.oasis.opendocument.presentation;"})
        EXPECT_NE(text.find(type), std::string::npos) << type;
    EXPECT_NE(text.find("\nIcon=velmora\n"), std::string::npos);
}

TEST_F(DesktopSessionTest, InstalledProgramRecordsForAUserWhoCannotWriteItsFolder) {
    auto user = UnprivilegedUser();
    if (!user) GTEST_SKIP() << "no user without rights to create (the test does not run as root)";
    const passwd* entry = getpwnam(user->c_str());
    ASSERT_NE(entry, nullptr);
    const fs::path home = m_dir / "home";
    fs::create_directories(home);
    const fs::path deck = Deck({kRed, kGreen});
    ASSERT_FALSE(deck.empty());
    PresetSettings(m_work / "registry.db", {2, 2, 320, 240, 10});
    for (const fs::path& p : {home, m_work}) {
        ASSERT_EQ(chown(p.c_str(), entry->pw_uid, entry->pw_gid), 0) << p;
        for (const auto& file : fs::recursive_directory_iterator(p))
            ASSERT_EQ(lchown(file.path().c_str(), entry->pw_uid, entry->pw_gid), 0) << file.path();
    }

    WalkOptions walk{m_program, deck, m_work / "registry.db", m_work / "shots"};
    walk.user = *user;
    walk.environment = {{"HOME", home.string()}};
    const WalkResult result = WalkWizard(walk);
    ASSERT_TRUE(result.ok) << Describe(result);

    // Nothing was made in the program's folder; the recording went where the user may write.
    EXPECT_FALSE(fs::exists(m_prefix / "lib" / "velmora" / "Temp"));
    struct stat info;
    ASSERT_EQ(stat(result.video.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, entry->pw_uid) << result.video;
    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video) << result.video;
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 240);
    const ColourRuns runs = ColourSequence(*video, {kRed, kGreen});
    EXPECT_EQ(runs.sequence, (std::vector<int>{0, 1})) << Describe(result);
    EXPECT_LE(runs.unmatchedBetween, 2u) << "frames that show neither slide";
    EXPECT_LE(runs.firstSlideFrame, 5u) << "frames before the first slide";
}

// Windows come and go while the watch looks at them: their errors are expected, not fatal.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Whether a window titled "Recording..." (the container while it records) is on the display:
// top-level windows and their children (a window manager's frames hold the clients).
bool RecordingWindowShown(Display* display) {
    const auto titled = [display](Window w) {
        char* name = nullptr;
        bool recording = XFetchName(display, w, &name) && name && std::string(name).rfind("Recording...", 0) == 0;
        if (name) XFree(name);
        return recording;
    };
    Window root = 0, parent = 0, *top = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &top, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        found = titled(top[i]);
        Window r = 0, p = 0, *children = nullptr;
        unsigned int n = 0;
        if (!found && XQueryTree(display, top[i], &r, &p, &children, &n)) {
            for (unsigned int j = 0; j < n && !found; ++j) found = titled(children[j]);
            if (children) XFree(children);
        }
    }
    if (top) XFree(top);
    return found;
}

// Samples the X screen saver's state while Velmora records (from a second after the container
// says it records: the hold is taken as the capture starts).
class ScreenSaverWatch {
public:
    ScreenSaverWatch() : m_thread([this] { Watch(); }) {}
    ~ScreenSaverWatch() { Stop(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    int SamplesOn() const { return m_on; }
    int Samples() const { return m_samples; }

private:
    void Watch() {
        XSetErrorHandler(IgnoreXError);
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        // Since when the recording window has been shown; none while it is not.
        bool shown = false;
        std::chrono::steady_clock::time_point since{};
        while (!m_stop) {
            const bool recording = RecordingWindowShown(display);
            if (recording && !shown) since = std::chrono::steady_clock::now();
            shown = recording;
            if (shown && std::chrono::steady_clock::now() - since >= 1s &&
                XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
                ++m_samples;
                if (info->state == ScreenSaverOn) ++m_on;
            }
            std::this_thread::sleep_for(200ms);
        }
        XFree(info);
        XCloseDisplay(display);
    }
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_on{0}, m_samples{0};
    std::thread m_thread;
};

bool ScreenSaverComesOn(std::chrono::seconds within) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    bool on = false;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!on && std::chrono::steady_clock::now() < deadline) {
        on = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) && info->state == ScreenSaverOn;
        if (!on) std::this_thread::sleep_for(200ms);
    }
    XFree(info);
    XCloseDisplay(display);
    return on;
}

bool RunQuiet(const std::vector<std::string>& command) { return testsupport::Run(command, 30s).exitCode == 0; }

TEST_F(DesktopSessionTest, TwentySecondsUnderAFiveSecondScreenSaverStayOnScreen) {
    const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue, kYellow, kGrey};
    const fs::path deck = Deck(colours);
    ASSERT_FALSE(deck.empty());
    PresetSettings(m_work / "registry.db", {2, 4, 480, 360, 10});   // five slides, four seconds each
    // The server's own screen-saver window (noblank) covers the screen when it comes on.
    ASSERT_TRUE(RunQuiet({"xset", "s", "5", "5", "s", "noblank"}));

    WalkResult result;
    {
        ScreenSaverWatch watch;
        result = WalkWizard({m_program, deck, m_work / "registry.db", m_work / "shots"});
        watch.Stop();
        EXPECT_GT(watch.Samples(), 50) << "samples while recording";
        EXPECT_EQ(watch.SamplesOn(), 0) << "the X screen saver came on while Velmora recorded";
    }
    KeepArtifacts("screensaver", result, m_work / "shots");
    ASSERT_TRUE(result.ok) << Describe(result);
    // Released afterwards: with nobody at the keys, the screen saver comes on again.
    EXPECT_TRUE(ScreenSaverComesOn(15s));
    RunQuiet({"xset", "s", "off"});

    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video);
    ASSERT_GT(video->frameRate, 0);
    const ColourRuns runs = ColourSequence(*video, colours);
    EXPECT_EQ(runs.sequence, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(runs.blackBetween, 0u) << "frames blanked by the screen saver";
    EXPECT_LE(runs.unmatchedBetween, 4u);
    EXPECT_GE((runs.lastSlideFrame - runs.firstSlideFrame + 1) / video->frameRate, 19.0) << "seconds of slides";
}

TEST_F(DesktopSessionTest, UnderADesktopScaleOfTwoTheVideoKeepsItsSizeAndTheShowFillsIt) {
    const fs::path deck = Deck({kBlue, kRed});
    ASSERT_FALSE(deck.empty());
    PresetSettings(m_work / "registry.db", {2, 2, 640, 480, 10});
    WalkOptions walk{m_program, deck, m_work / "registry.db", m_work / "shots"};
    walk.environment = {{"QT_SCALE_FACTOR", "2"}};
    const WalkResult result = WalkWizard(walk);
    ASSERT_TRUE(result.ok) << Describe(result);
    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 640);
    EXPECT_EQ(video->height, 480);
    const ColourRuns runs = ColourSequence(*video, {kBlue, kRed});
    EXPECT_EQ(runs.sequence, (std::vector<int>{0, 1})) << "each frame filled edge to edge by one slide";
    EXPECT_LE(runs.unmatchedBetween, 2u);
    EXPECT_LE(runs.firstSlideFrame, 5u);
    KeepArtifacts("scale", result, m_work / "shots");
}

// README's first command on a machine without a display: the sample recorded through the
// wizard on a private display of its own, the video and the screenshots left where it says.
TEST_F(DesktopSessionTest, TheSampleIsRecordedWithoutADisplay) {
    const fs::path out = m_work / "demo";
    const fs::path script = fs::path(std::getenv("VELMORA_SOURCE_DIR")) / "tools" / "record-sample.sh";
    const auto run = testsupport::Run({"env", "-u", "DISPLAY", script.string(), m_program.string(),
                                       (m_prefix / "share/velmora/samples/Velmora-Sample.pptx").string(), out.string()},
                                      300s);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string said = "The video:        ";
    const auto at = run.out.find(said);
    ASSERT_NE(at, std::string::npos) << run.out;
    const fs::path videoPath = run.out.substr(at + said.size(), run.out.find('\n', at) - at - said.size());
    EXPECT_EQ(videoPath.parent_path(), out);
    for (const char* shot : {"1-welcome", "2-file-properties", "5-finish", "6-recording", "7-recording"}) {
        const auto probe = testsupport::Run(
            {"identify", "-format", "%m %w", (out / "screenshots" / (std::string(shot) + ".png")).string()});
        EXPECT_EQ(probe.out, "PNG 1600") << shot << probe.err;
    }
    auto video = DecodeVideo(videoPath, 5);   // five whole frames a second
    ASSERT_TRUE(video);
    // The size is the wizard's, chosen by keys: a wrong one tells how the walk went.
    const auto walk = [&] {
        std::ifstream log(out / "velmora.log");
        std::string line, lines;
        while (std::getline(log, line))
            if (line.starts_with("walk-wizard:")) lines += line + "\n";
        return lines;
    };
    EXPECT_EQ(video->width, 1280) << walk();
    EXPECT_EQ(video->height, 720);
    // The four slides' backgrounds in order (white text covers part of each).
    const std::vector<std::uint32_t> backgrounds = {0x1f4e79, 0x2e7d32, 0xb71c1c, 0x4a148c};
    std::vector<int> sequence;
    for (const auto& frame : video->frames)
        for (std::size_t i = 0; i < backgrounds.size(); ++i)
            if (ShareOfColour(frame, backgrounds[i]) >= 0.8 && (sequence.empty() || sequence.back() != int(i)))
                sequence.push_back(int(i));
    EXPECT_EQ(sequence, (std::vector<int>{0, 1, 2, 3}));
}

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay::InstallForAllTests("1600x1200x24");
    return RUN_ALL_TESTS();
}
