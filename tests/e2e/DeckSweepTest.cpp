// Every real-world deck, damaged, password-protected and macro-carrying ones included, walked
// through the wizard as a user would: each ends in a video that shows its slides or in the
// warning the user should read, soon after Finish, and nothing of the run is left running (no
// office, no ffmpeg, no Velmora). A deck whose macros would leave a trace shows that they never
// ran.

#include "desktop/ProgramRun.h"

#include "support/Office.h"
#include "support/FileContents.h"
#include "support/PrivateDisplay.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace fs = std::filesystem;
using namespace desktoptest;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

namespace {

const char* kOpenXmlWarning =
    "Unable to run Powerpoint Slideshow. Please make sure that Micorsoft Powerpoint 2007 is installed.";
const char* kOtherWarning =
    "Unable to run Powerpoint Slideshow. Please make sure that Micorsoft Powerpoint is installed.";

// A hang shows as this: far more than a deck needs from Finish to its first slide or its warning.
constexpr auto kHang = 45s;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A presentation in the office's own flat format under a PowerPoint name (the office opens a
// file by what it holds), two green slides, with a macro bound to the document's load and view
// events that appends a line to trace. If it ever runs, trace exists.
constexpr std::uint32_t kMacroDeckGreen = 0x00A000;
fs::path WriteMacroDeck(const fs::path& deck, const fs::path& trace) {
    testsupport::WriteColourDeck(deck, {kMacroDeckGreen, kMacroDeckGreen});
    std::string xml = testsupport::FileContents(deck);
    const std::string scripts = R"( <office:scripts>
  <office:script script:language="ooo:Basic">
   <ooo:libraries>
    <ooo:library-embedded ooo:name="Standard">
     <ooo:module ooo:name="Trace">
      <ooo:source-code>Sub Leave(Optional e)
  Dim n As Integer
  n = FreeFile
  Open ")" + trace.string() + R"(" For Append As #n
  Print #n, "the deck's macro ran"
  Close #n
End Sub
</ooo:source-code>
     </ooo:module>
    </ooo:library-embedded>
   </ooo:libraries>
  </office:script>
  <office:event-listeners>
   <script:event-listener script:language="ooo:script" script:event-name="dom:load" xlink:href="vnd.sun.star.script:Standard.Trace.Leave?language=Basic&amp;location=document"/>
   <script:event-listener script:language="ooo:script" script:event-name="office:view-created" xlink:href="vnd.sun.star.script:Standard.Trace.Leave?language=Basic&amp;location=document"/>
  </office:event-listeners>
 </office:scripts>
)";
    const std::string namespaces =
        R"(xmlns:script="urn:oasis:names:tc:opendocument:xmlns:script:1.0" xmlns:ooo="http://openoffice.org/2004/office" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dom="http://www.w3.org/2001/xml-events" office:version=)";
    const auto version = xml.find("office:version=");
    const auto styles = xml.find(" <office:styles/>");
    if (version == std::string::npos || styles == std::string::npos) return {};
    xml.insert(styles, scripts);
    xml.replace(version, std::strlen("office:version="), namespaces);
    std::ofstream out(deck, std::ios::trunc);
    out << xml;
    return out ? deck : fs::path();
}

// A file of /proc as it is now, read whole; empty when the process has gone meanwhile.
std::string ProcFile(const fs::path& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    close(fd);
    return text;
}

// Every process whose program or command line lies in folder: the program's copy, the office on
// its profile there, ffmpeg on its recording there. pid and command line.
std::vector<std::string> ProcessesIn(const fs::path& folder) {
    std::vector<std::string> found;
    const std::string needle = folder.string();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ProcFile(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
        std::string command = ProcFile(entry.path() / "cmdline");
        for (char& c : command)
            if (c == '\0') c = ' ';
        std::error_code linkError;
        const std::string exe = fs::read_symlink(entry.path() / "exe", linkError).string();
        if (command.find(needle) != std::string::npos || exe.rfind(needle, 0) == 0)
            found.push_back(pid + " " + command);
    }
    return found;
}

// The program's own processes, by the path of its copy.
std::vector<pid_t> ProcessesOf(const fs::path& program) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        if (fs::read_symlink(entry.path() / "exe", linkError) == program) found.push_back(std::stoi(name));
    }
    return found;
}

std::vector<std::string> Windows(pid_t pid, const char* title) {
    const auto run = testsupport::Run(
        {"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", title}, 10s);
    std::vector<std::string> windows;
    std::istringstream lines(run.out);
    for (std::string w; lines >> w;) windows.push_back(w);
    return windows;
}

// What the user sees after Finish, watched beside the walk: when the recording starts, and each
// warning box, closed with Return once seen.
class OutcomeWatcher {
public:
    OutcomeWatcher(fs::path program, fs::path officeFolder, fs::path video)
        : m_program(std::move(program)),
          m_officeFolder(std::move(officeFolder)),
          m_video(std::move(video)),
          m_thread([this] { Watch(); }) {}
    ~OutcomeWatcher() { Stop(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    std::optional<Clock::time_point> RecordingAt() const {
        std::lock_guard lock(m_mutex);
        return m_recordingAt;
    }
    std::optional<Clock::time_point> WarningAt() const {
        std::lock_guard lock(m_mutex);
        return m_warningAt;
    }
    // Boxes titled "Velmora" seen after Finish and before any recording (the wizard's windows
    // have that title too, but are gone once the office starts).
    int Boxes() const {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }
    // The finished video in its place.
    std::optional<Clock::time_point> VideoAt() const {
        std::lock_guard lock(m_mutex);
        return m_videoAt;
    }
    // The program gone, after it was seen.
    std::optional<Clock::time_point> EndedAt() const {
        std::lock_guard lock(m_mutex);
        return m_endedAt;
    }

private:
    void Watch() {
        bool officeSeen = false, programSeen = false;
        while (!m_stop) {
            const auto now = Clock::now();
            // The office starts on Finish: until then the windows titled "Velmora" are the wizard's.
            if (!officeSeen) officeSeen = !ProcessesIn(m_officeFolder).empty();
            std::error_code ec;
            if (!VideoAt() && fs::exists(m_video, ec)) {
                std::lock_guard lock(m_mutex);
                m_videoAt = now;
            }
            const std::vector<pid_t> program = ProcessesOf(m_program);
            if (!program.empty()) programSeen = true;
            else if (programSeen && !EndedAt()) {
                std::lock_guard lock(m_mutex);
                m_endedAt = now;
            }
            for (pid_t pid : program) {
                if (!RecordingAt() && !Windows(pid, "^Recording\\.\\.\\.").empty()) {
                    std::lock_guard lock(m_mutex);
                    m_recordingAt = now;
                }
                // Until the recording starts; the progress dialog that follows it has that title too.
                if (!officeSeen || RecordingAt()) continue;
                for (const std::string& w : Windows(pid, "^Velmora$")) {
                    {
                        std::lock_guard lock(m_mutex);
                        if (!m_warningAt) m_warningAt = now;
                        ++m_boxes;
                    }
                    // Read, then closed with its default button.
                    testsupport::Run({"xdotool", "windowactivate", "--sync", w}, 10s);
                    testsupport::Run({"xdotool", "key", "--clearmodifiers", "Return"}, 10s);
                    testsupport::WaitFor([&] { return Windows(pid, "^Velmora$").empty(); }, 5s);
                }
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    const fs::path m_program, m_officeFolder, m_video;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::optional<Clock::time_point> m_recordingAt, m_warningAt, m_videoAt, m_endedAt;
    int m_boxes = 0;
    std::thread m_thread;
};

std::optional<Clock::time_point> FinishedAt(const std::string& walkLog) {
    const std::string marker = "wizard finished at ";
    const auto at = walkLog.find(marker);
    if (at == std::string::npos) return std::nullopt;
    const double seconds = std::atof(walkLog.c_str() + at + marker.size());
    if (seconds <= 0) return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

// "office: loaded <name> (<n> slides)" in the program's output.
int LoadedSlides(const std::string& walkLog) {
    const auto at = walkLog.find("office: loaded ");
    if (at == std::string::npos) return -1;
    const auto open = walkLog.find(" (", at), end = walkLog.find('\n', at);
    if (open == std::string::npos || open > end) return -1;
    return std::atoi(walkLog.c_str() + open + 2);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A frame that shows something drawn: not one flat colour (the unpainted window, the show's
// black end screen). Sampled across the whole frame.
bool ShowsContent(const std::vector<std::uint8_t>& frame) {
    std::size_t differ = 0, samples = 0;
    for (std::size_t i = 3; i + 2 < frame.size(); i += 3 * 31, ++samples)
        if (std::abs(frame[i] - frame[0]) > 40 || std::abs(frame[i + 1] - frame[1]) > 40 ||
            std::abs(frame[i + 2] - frame[2]) > 40)
            ++differ;
    return samples && differ * 200 > samples;   // more than half a percent of the frame
}
bool IsFlat(const std::vector<std::uint8_t>& frame, std::uint32_t colour) {
    return ShareOfColour(frame, colour) > 0.97;
}
// A slide drawn in one colour of its own (a slide with a coloured background and nothing on it):
// flat, in a colour that no unpainted window or end screen has (clearly not grey).
bool ShowsFlatColouredSlide(const std::vector<std::uint8_t>& frame) {
    if (frame.size() < 3) return false;
    const int r = frame[0], g = frame[1], b = frame[2];
    if (std::max({r, g, b}) - std::min({r, g, b}) < 80) return false;
    return IsFlat(frame, std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b));
}

enum class Outcome { Video, Warning };
struct DeckCase {
    const char* name;   // a real-world deck, or the deck built here ("macros.ppt")
    Outcome outcome;
    const char* warning = nullptr;
    int blankSlides = 0;             // slides that show nothing but white
    std::uint32_t slideColour = 0;   // where its slides are all of one colour (0xRRGGBB): shown by that
};

std::ostream& operator<<(std::ostream& out, const DeckCase& c) { return out << c.name; }

class DeckSweep : public ::testing::TestWithParam<DeckCase> {
protected:
    void SetUp() override {
        m_home = m_dir / "home";
        m_work = m_dir / "work";
        m_tmp = m_dir / "tmp";
        for (const fs::path& folder : {m_home, m_work, m_tmp, m_dir / "program"}) fs::create_directories(folder);
        const fs::path bin = fs::path(Env("VELMORA_BINARY_DIR")) / "bin";
        for (const char* file : {"velmora", "velmora-reg", "Velmora.Chm"}) {
            std::error_code ec;
            if (fs::exists(bin / file)) fs::copy_file(bin / file, m_dir / "program" / file, ec);
        }
        m_program = m_dir / "program" / "velmora";
        ASSERT_TRUE(fs::exists(m_program)) << "no program at " << bin;
    }

    testsupport::TempDir m_dir;
    fs::path m_home, m_work, m_tmp, m_program;
};

TEST_P(DeckSweep, EndsInAVideoOrTheRightWarningAndLeavesNothingRunning) {
    const DeckCase& c = GetParam();
    const fs::path trace = m_dir / "macro-ran.txt";
    fs::path deck = m_work / c.name;
    if (std::string(c.name) == "macros.ppt") {
        ASSERT_FALSE(WriteMacroDeck(deck, trace).empty());
    } else {
        fs::copy_file(testsupport::RealDecks() / c.name, deck);
        fs::permissions(deck, fs::perms::owner_read | fs::perms::owner_write);
    }
    // Short recordings: a slide a second, kept as AVI (no conversion).
    const fs::path registry = m_work / "registry.db";
    PresetSettings(registry, {2, 1, 640, 480, 10});

    WalkOptions walk{m_program, deck, registry, m_work / "shots"};
    walk.environment = {{"HOME", m_home.string()},
                        {"XDG_CONFIG_HOME", (m_home / ".config").string()},
                        {"TMPDIR", m_tmp.string()}};   // the office's profile lies there
    walk.timeoutSeconds = 150;
    const fs::path video = deck.parent_path() / (deck.stem().string() + ".avi");
    OutcomeWatcher watcher(m_program, m_tmp, video);
    const WalkResult result = WalkWizard(walk);
    watcher.Stop();
    const auto ended = watcher.EndedAt().value_or(Clock::now());
    if (const std::string folder = Env("VELMORA_TEST_ARTIFACTS"); !folder.empty()) {
        std::error_code ec;
        fs::create_directories(fs::path(folder) / c.name, ec);
        std::ofstream(fs::path(folder) / c.name / "walk.log") << result.log;
        fs::copy(m_work / "shots", fs::path(folder) / c.name / "shots", fs::copy_options::recursive, ec);
        if (result.ok) fs::copy_file(result.video, fs::path(folder) / c.name / result.video.filename(), ec);
    }

    const auto finished = FinishedAt(result.log);
    ASSERT_TRUE(finished) << "the walk did not reach Finish\n" << result.log;

    // Nothing of the run is left: no office, no ffmpeg, no Velmora.
    std::vector<std::string> left;
    testsupport::WaitFor([&] { return (left = ProcessesIn(m_dir.Path())).empty(); }, 20s);
    EXPECT_TRUE(left.empty()) << "left running:\n" << ::testing::PrintToString(left);
    for (pid_t pid : ProcessesOf(m_program)) kill(pid, SIGKILL);
    for (const std::string& process : ProcessesIn(m_dir.Path())) kill(std::atoi(process.c_str()), SIGKILL);

    // The warnings the program showed, as it names them in its output.
    std::vector<std::string> warnings;
    {
        std::istringstream lines(result.log);
        const std::string marker = "Velmora warning: ";
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(marker, 0) == 0) warnings.push_back(line.substr(marker.size()));
    }
    if (c.outcome == Outcome::Warning) {
        EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << result.log;
        EXPECT_EQ(watcher.Boxes(), 1) << "warning boxes on the screen";
        ASSERT_TRUE(watcher.WarningAt());
        const double seconds = Seconds(*watcher.WarningAt() - *finished);
        std::printf("deck %s: warning %.1f s after Finish, program ended %.1f s after Finish\n", c.name, seconds,
                    Seconds(ended - *finished));
        EXPECT_LT(seconds, Seconds(kHang)) << "from Finish to the warning";
        EXPECT_FALSE(result.ok) << "a video after a warning: " << result.video;
        EXPECT_FALSE(watcher.RecordingAt()) << "recording after the show failed";
    } else {
        ASSERT_TRUE(result.ok) << ::testing::PrintToString(warnings) << "\n" << result.log;
        EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
        EXPECT_EQ(watcher.Boxes(), 0) << "warning boxes on the screen";
        ASSERT_TRUE(watcher.RecordingAt()) << "the recording was never seen";
        const double toRecording = Seconds(*watcher.RecordingAt() - *finished);
        ASSERT_TRUE(watcher.VideoAt()) << "the video never came into place";
        std::printf(
            "deck %s: recording %.1f s after Finish, the video in place %.1f s after Finish, program ended %.1f s after Finish\n",
            c.name, toRecording, Seconds(*watcher.VideoAt() - *finished), Seconds(ended - *finished));
        EXPECT_LT(toRecording, Seconds(kHang)) << "from Finish to the recording";
        EXPECT_EQ(result.video, video);

        // The video shows the slides: about a second of each, drawn, in the chosen size.
        const int slides = LoadedSlides(result.log);
        ASSERT_GT(slides, 0) << result.log;
        auto decoded = DecodeVideo(result.video);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 640);
        EXPECT_EQ(decoded->height, 480);
        const std::size_t perSlide = std::size_t(decoded->frameRate);
        // Frames of n slides' seconds: the capture starts a little after the show is resumed, so
        // the first slide may come up to half a second short.
        const auto framesOf = [&](int n) { return n > 0 ? std::size_t(n) * perSlide - perSlide / 2 : std::size_t(0); };
        EXPECT_GE(decoded->frames.size(), framesOf(slides)) << slides << " slides";
        std::size_t drawn = 0, black = 0, white = 0;
        for (const auto& frame : decoded->frames) {
            if (c.slideColour ? ShareOfColour(frame, c.slideColour) > 0.97
                              : ShowsContent(frame) || ShowsFlatColouredSlide(frame))
                ++drawn;
            if (IsFlat(frame, 0x000000)) ++black;
            if (IsFlat(frame, 0xFFFFFF)) ++white;
        }
        std::printf("deck %s: %d slides, %zu frames: %zu drawn, %zu black, %zu white\n", c.name, slides,
                    decoded->frames.size(), drawn, black, white);
        EXPECT_GE(drawn, framesOf(slides - c.blankSlides)) << "frames that show a slide, of " << decoded->frames.size();
        EXPECT_GE(white, framesOf(c.blankSlides)) << "frames of the blank slides, of " << decoded->frames.size();
        // The show's black end screen at most briefly, before the recording notices the end.
        EXPECT_LE(black, 3 * perSlide) << "black frames, of " << decoded->frames.size();
    }
    // The deck's macros never ran.
    EXPECT_FALSE(fs::exists(trace)) << "a macro of the deck ran";
}

INSTANTIATE_TEST_SUITE_P(
    Decks, DeckSweep,
    ::testing::Values(DeckCase{"basic_test_ppt_file.ppt", Outcome::Video},
                      DeckCase{"backgrounds.ppt", Outcome::Warning, kOtherWarning},
                      DeckCase{"bullets.ppt", Outcome::Video}, DeckCase{"empty.ppt", Outcome::Video, nullptr, 1},
                      DeckCase{"SampleShow.pptx", Outcome::Video}, DeckCase{"present1.pptx", Outcome::Video},
                      DeckCase{"pie-chart.pptx", Outcome::Video}, DeckCase{"testPPT.ppsx", Outcome::Video},
                      DeckCase{"test_slides.pptx", Outcome::Video}, DeckCase{"shp-picture.pptx", Outcome::Video},
                      DeckCase{"sld-background.pptx", Outcome::Video, nullptr, 1},
                      DeckCase{"Password_Protected-hello.ppt", Outcome::Warning, kOtherWarning},
                      DeckCase{"WithMacros.ppt", Outcome::Video, nullptr, 1},
                      DeckCase{"fuzzed-1.ppt", Outcome::Warning, kOtherWarning},
                      DeckCase{"fuzzed-2.pptx", Outcome::Warning, kOpenXmlWarning},
                      DeckCase{"macros.ppt", Outcome::Video, nullptr, 0, kMacroDeckGreen}),
    [](const ::testing::TestParamInfo<DeckCase>& test) {
        std::string name;
        for (const char* p = test.param.name; *p && *p != '.'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay::InstallForAllTests("1600x1200x24");
    return RUN_ALL_TESTS();
}
