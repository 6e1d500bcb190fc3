#pragma once
// What the end-to-end tests share: the program started as a user starts it (a copy of its own,
// with a home, a settings file and a runtime folder of the test's own), the wizard walked by
// keys, the toolbar clicked, the progress dialog's Finish pressed, and the video, the sound and
// the stored settings read back.

#include "desktop/ProgramRun.h"

#include "settings/RegSettings.h"
#include "support/MediaReaders.h"
#include "support/Office.h"
#include "support/PrivateDisplay.h"
#include "support/PrivateSound.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/XSession.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace e2etest {

namespace fs = std::filesystem;
using namespace desktoptest;
using namespace std::chrono_literals;

inline constexpr std::uint32_t kRed = 0xC00000, kGreen = 0x00A000, kBlue = 0x0000C0, kYellow = 0xE0C000;

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The settings a run left behind, read as the next run would read them.
class StoredSettings {
public:
    explicit StoredSettings(const fs::path& registry) : m_previous(Env("VELMORA_REGISTRY")) {
        setenv("VELMORA_REGISTRY", registry.c_str(), 1);
    }
    ~StoredSettings() {
        if (m_previous.empty()) unsetenv("VELMORA_REGISTRY");
        else setenv("VELMORA_REGISTRY", m_previous.c_str(), 1);
    }
    std::string String(const char* section, const char* name) { return m_settings.ReadString(section, name, ""); }
    long Number(const char* section, const char* name) { return m_settings.ReadNumber(section, name, -12345); }

private:
    std::string m_previous;
    CRegSettings m_settings;
};

// The container's toolbar as a user clicks it: Play, Pause and Stop side by side in a strip
// centred under the show, one button high, half a button below the show's bottom edge.
class ToolbarClicker {
public:
    // Waits for the embedded show window; false when it did not come.
    bool WaitForShow(std::chrono::seconds within) {
        return testsupport::WaitFor(
            [&] {
                const auto found = testsupport::Run({"xdotool", "search", "--onlyvisible", "--name",
                                                     "^Velmora - SlideShow ActiveX$", "getwindowgeometry", "--shell"},
                                                    10s);
                if (found.exitCode != 0) return false;
                std::istringstream lines(found.out);
                for (std::string line; std::getline(lines, line);) {
                    const auto eq = line.find('=');
                    if (eq == std::string::npos) continue;
                    const int value = std::atoi(line.c_str() + eq + 1);
                    const std::string key = line.substr(0, eq);
                    if (key == "X") m_x = value;
                    else if (key == "Y") m_y = value;
                    else if (key == "WIDTH") m_width = value;
                    else if (key == "HEIGHT") m_height = value;
                }
                return m_width > 0 && m_height > 0;
            },
            within);
    }
    // Buttons from the left: 0 Play, 1 Pause, 2 Stop, then after a separator 3 Next slide.
    void Click(int button) {
        // 23x23 buttons (16x16 images and their border); the separator about 8 wide.
        constexpr int kButton = 23, kButtonHeight = 23, kSeparator = 8, kStripWidth = 4 * kButton + kSeparator;
        const int x =
            m_x + m_width / 2 - kStripWidth / 2 + button * kButton + (button >= 3 ? kSeparator : 0) + kButton / 2;
        const int y = m_y + m_height + kButtonHeight / 2 + kButtonHeight / 2;
        testsupport::Run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}, 10s);
    }

    int X() const { return m_x; }
    int Y() const { return m_y; }

private:
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
};

struct SoundCheck {
    bool ok = false;
    double seconds = 0;
    double rms = 0;         // of the middle, full scale 1
    double frequency = 0;   // by zero crossings
};
// The first sound stream of the video decoded by ffmpeg to 16-bit mono at 44.1 kHz.
inline SoundCheck ReadSound(const fs::path& video, const fs::path& scratch) {
    SoundCheck check;
    const fs::path raw = scratch / "sound.raw";
    const auto run = testsupport::Run({"ffmpeg", "-v", "error", "-y", "-i", video.string(), "-map", "0:a:0", "-ac", "1",
                                       "-ar", "44100", "-f", "s16le", raw.string()},
                                      60s);
    if (run.exitCode != 0) return check;
    std::vector<std::int16_t> pcm;
    std::ifstream in(raw, std::ios::binary);
    for (std::int16_t s; in.read(reinterpret_cast<char*>(&s), 2);) pcm.push_back(s);
    if (pcm.size() < 44100) return check;
    check.seconds = pcm.size() / 44100.0;
    const std::size_t from = pcm.size() / 4, to = pcm.size() * 3 / 4;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(pcm[i]) * pcm[i];
    check.rms = std::sqrt(sum / (to - from)) / 32768.0;
    // The pitch from the times between zero crossings (placed between their samples): a dropout
    // of the sound server (silence, under load) only makes a few of them long, and those are left
    // out, so it does not pull the pitch down.
    std::vector<double> crossings;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((pcm[i - 1] < 0) != (pcm[i] < 0))
            crossings.push_back(double(i - 1) + double(pcm[i - 1]) / (double(pcm[i - 1]) - double(pcm[i])));
    std::vector<double> halfPeriods;
    for (std::size_t i = 1; i < crossings.size(); ++i) halfPeriods.push_back(crossings[i] - crossings[i - 1]);
    if (!halfPeriods.empty()) {
        std::vector<double> sorted = halfPeriods;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double median = sorted[sorted.size() / 2];
        double total = 0;
        std::size_t kept = 0;
        for (double h : halfPeriods)
            if (h > 0.5 * median && h < 1.5 * median) {
                total += h;
                ++kept;
            }
        if (kept) check.frequency = 44100.0 / (2 * total / double(kept));
    }
    check.ok = true;
    return check;
}

// A 440 Hz tone at an eighth of full scale (the sine source's level), raw 44.1 kHz 16-bit stereo, for the sound server to play into its sink.
inline fs::path MakeTone(const fs::path& folder, int seconds) {
    const fs::path tone = folder / "tone.raw";
    const auto run = testsupport::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds),
                                       "-ac", "2", "-f", "s16le", tone.string()},
                                      60s);
    return run.exitCode == 0 ? tone : fs::path();
}

inline std::string Lengths(const ColourRuns& runs) {
    std::string text = " (frames per slide:";
    for (std::size_t n : runs.lengths) text += " " + std::to_string(n);
    return text + ")";
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_home = m_dir / "home";
        m_work = m_dir / "work";
        fs::create_directories(m_home);
        fs::create_directories(m_work);
        // A copy of the program of this test's own: the recorder keeps its work folder beside
        // the executable, and tests that run side by side must not share it.
        const fs::path bin = fs::path(Env("VELMORA_BINARY_DIR")) / "bin";
        fs::create_directories(m_dir / "program");
        for (const char* file : {"velmora", "velmora-reg", "Velmora.Chm"}) {
            std::error_code ec;
            if (fs::exists(bin / file)) fs::copy_file(bin / file, m_dir / "program" / file, ec);
        }
        m_program = m_dir / "program" / "velmora";
        ASSERT_TRUE(fs::exists(m_program)) << "no program at " << bin;
    }
    void TearDown() override {
        KeepArtifacts();
        // No office of this run is left behind.
        EXPECT_TRUE(
            testsupport::WaitFor([&] { return testsupport::OfficeProcessesWith(m_home.string()).empty(); }, 20s) ||
            testsupport::OfficeProcessesOfThisTest().empty());
    }

    fs::path Registry() const { return m_work / "registry.db"; }

    WalkResult Walk(const fs::path& deck, std::vector<std::pair<std::string, std::string>> environment = {}) {
        WalkOptions walk{m_program, deck, Registry(), m_work / "shots"};
        walk.environment = {{"HOME", m_home.string()}, {"XDG_CONFIG_HOME", (m_home / ".config").string()}};
        walk.environment.insert(walk.environment.end(), environment.begin(), environment.end());
        walk.timeoutSeconds = 150;
        m_walk = WalkWizard(walk);
        return m_walk;
    }

    fs::path ColourDeck(const std::vector<std::uint32_t>& colours, std::optional<double> advance = std::nullopt) {
        return testsupport::BuildSolidDeck(m_work, "Colours.pptx", colours, advance);
    }

    // The container format ffprobe sees.
    static std::string FormatName(const fs::path& video) {
        const auto run = testsupport::Run({"ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of",
                                           "default=nw=1:nk=1", video.string()},
                                          30s);
        std::string name = run.out;
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        return name;
    }

    void KeepArtifacts() {
        const std::string folder = Env("VELMORA_TEST_ARTIFACTS");
        if (folder.empty() || !::testing::Test::HasFailure()) return;
        const fs::path target = fs::path(folder) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code ec;
        fs::create_directories(target, ec);
        if (!m_walk.video.empty()) fs::copy(m_walk.video, target / m_walk.video.filename(), ec);
        fs::copy(m_work / "shots", target / "shots", fs::copy_options::recursive, ec);
        std::ofstream(target / "walk.log") << m_walk.log;
    }

    testsupport::TempDir m_dir;
    fs::path m_home, m_work, m_program;
    WalkResult m_walk;
};

// ---- faults ----

// A folder of links to every program of the system's but the ones named: PATH for a machine
// without them.
inline fs::path ProgramsWithout(const fs::path& folder, const std::vector<std::string>& missing) {
    fs::create_directories(folder);
    std::error_code ec;
    for (const char* system : {"/usr/local/bin", "/usr/bin", "/bin"})
        for (const auto& entry : fs::directory_iterator(system, ec)) {
            const std::string name = entry.path().filename().string();
            if (std::find(missing.begin(), missing.end(), name) != missing.end()) continue;
            fs::create_symlink(entry.path(), folder / name, ec);
        }
    return folder;
}

// The program's own processes: its pid by the path of its copy.
inline std::vector<pid_t> ProcessesOf(const fs::path& program) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
        if (!ec && exe == program) found.push_back(std::stoi(name));
    }
    return found;
}

// Presses the progress dialog's Finish once it shows how the conversion ended (its title is the
// program's name again, the show is gone).
class FinishPresser {
public:
    explicit FinishPresser(const fs::path& program)
        : m_thread([this, program] {
              const auto deadline = std::chrono::steady_clock::now() + 150s;
              bool showSeen = false;
              while (!m_stop && std::chrono::steady_clock::now() < deadline) {
                  const auto show = testsupport::Run(
                      {"xdotool", "search", "--onlyvisible", "--name", "^Velmora - SlideShow ActiveX$"}, 10s);
                  if (show.exitCode == 0) showSeen = true;
                  else if (showSeen)
                      for (pid_t pid : ProcessesOf(program)) {
                          const auto done = testsupport::Run({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                                              std::to_string(pid), "--name", "^Velmora$"},
                                                             10s);
                          std::istringstream windows(done.out);
                          for (std::string w; windows >> w;) {
                              testsupport::Run({"xdotool", "windowactivate", "--sync", w}, 10s);
                              testsupport::Run({"xdotool", "key", "--clearmodifiers", "alt+f"}, 10s);
                              m_pressed = true;
                          }
                      }
                  std::this_thread::sleep_for(500ms);
              }
          }) {}
    ~FinishPresser() {
        m_stop = true;
        m_thread.join();
    }
    bool Pressed() const { return m_pressed; }

private:
    std::atomic<bool> m_stop{false}, m_pressed{false};
    std::thread m_thread;
};

// Ends whatever office this test's program left running.
inline void EndOfficesOfThisTest() {
    for (pid_t pid : testsupport::OfficeProcessesOfThisTest()) kill(pid, SIGKILL);
}

}   // namespace e2etest
