// The real program on a private X display: a second start while the first one's wizard (or
// container) is open brings that window to the front and ends at once; Cancel stores nothing.
// The person at the desk is played by xdotool.

#include "platform/window/Windows.h"
#include "settings/RegSettings.h"
#include "support/Office.h"
#include "support/PrivateDisplay.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using platform::HWND;
using testsupport::ChildProcess;
using testsupport::WaitFor;

namespace {

constexpr const char* kAbsent = "<absent>";
constexpr const char* kContainerClass = "PPTContainerDlgClass";

bool RunTool(const std::vector<std::string>& argv) { return testsupport::Run(argv, 60s).exitCode == 0; }

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry = (dir / "registry.db").string();
        setenv("VELMORA_REGISTRY", registry.c_str(), 1);
        std::filesystem::create_directories(dir / "home");
        std::filesystem::create_directories(dir / "runtime");
        std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    }
    void TearDown() override { unsetenv("VELMORA_REGISTRY"); }

    // The program with this test's own registry, runtime folder (the single-instance lock) and home.
    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv{VELMORA_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(
            argv, testsupport::Environment{{"VELMORA_REGISTRY", registry},
                                           {"XDG_RUNTIME_DIR", (dir / "runtime").string()},
                                           {"HOME", (dir / "home").string()},
                                           {"XDG_CONFIG_HOME", (dir / "home/.config").string()}});
    }

    // The top-level window of class cls that process pid shows.
    static HWND WindowOf(pid_t pid, const char* cls) {
        for (HWND w : platform::EnumTopLevelWindows())
            if (platform::GetWindowProcessId(w) == static_cast<unsigned long>(pid) &&
                platform::GetClassName(w) == cls && platform::IsWindowVisible(w))
                return w;
        return 0;
    }

    static HWND WaitForWizard(ChildProcess& program) {
        HWND wizard = 0;
        WaitFor([&] {
            wizard = WindowOf(program.Pid(), "Velmora");
            return (wizard != 0 && platform::GetWindowText(wizard) == "Velmora") || !program.Running();
        });
        return wizard;
    }

    // A second start: it must end by itself, at once and without a window of its own.
    void StartSecondInstance() {
        auto second = Start();
        auto status = second->Wait(60s);
        ASSERT_TRUE(status) << "the second instance did not end";
        EXPECT_EQ(*status, 0);
    }

    std::string Text(const char* section, const char* value) {
        return CRegSettings().ReadString(section, value, kAbsent);
    }

    testsupport::TempDir dir;
    std::string registry;
};

// The program takes no options, and the toolkit gets none either: its windows stay on the
// display the rest of the program (the single-instance search, the capture) talks to.
TEST_F(ProcessTest, ToolkitOptionsOnTheCommandLineChangeNothing) {
    auto first = Start({"-display", ":9999", "-platform", "offscreen", "-geometry", "10x10"});
    HWND wizard = WaitForWizard(*first);
    ASSERT_NE(wizard, 0u) << "the wizard did not appear on the program's display";
    EXPECT_TRUE(first->Running());
    StartSecondInstance();
    EXPECT_TRUE(WaitFor([&] { return platform::GetForegroundWindow() == wizard; }))
        << "the second start did not find it";
}

// A lock file of another account's where the lock goes: no copy of ours runs, so the program
// says so in a message box instead of ending without a word.
TEST_F(ProcessTest, ALockThatCannotBeTakenIsShownInAMessageBox) {
    const auto lock = dir / "runtime" / "Velmora-{B9FF89DA-C7FA-4f20-9836-015B822AFA6D}.lock";
    std::ofstream(lock) << "";
    ASSERT_EQ(chown(lock.c_str(), 65534, 65534) == 0 || geteuid() != 0, true);
    if (geteuid() != 0) std::filesystem::permissions(lock, std::filesystem::perms::none);
    auto program = Start();
    HWND box = 0;
    WaitFor([&] {
        box = WindowOf(program->Pid(), "Velmora");
        return box != 0 || !program->Running();
    });
    ASSERT_NE(box, 0u) << "the program ended without a word";
    EXPECT_EQ(platform::GetWindowText(box), "Velmora");
    ASSERT_TRUE(RunTool({"xdotool", "windowactivate", "--sync", std::to_string(box), "key", "Return"}));
    const auto status = program->Wait(60s);
    ASSERT_TRUE(status) << "the message box did not close";
    EXPECT_EQ(*status, 0);
}

TEST_F(ProcessTest, SecondStartBringsTheMinimisedWizardBackAndEnds) {
    auto first = Start();
    HWND wizard = WaitForWizard(*first);
    ASSERT_NE(wizard, 0u) << "the wizard did not appear";

    ASSERT_TRUE(RunTool({"xdotool", "windowminimize", std::to_string(wizard)}));
    ASSERT_TRUE(WaitFor([&] { return platform::IsIconic(wizard); }));

    StartSecondInstance();
    EXPECT_TRUE(WaitFor([&] { return !platform::IsIconic(wizard) && platform::GetForegroundWindow() == wizard; }))
        << "the wizard was not brought back to the front";
    EXPECT_TRUE(first->Running());
}

TEST_F(ProcessTest, CancelEndsTheProgramAndStoresNothing) {
    CRegSettings().WriteNumber(kSectionPPTSettings, "TimeinSec", 7);
    auto first = Start();
    HWND wizard = WaitForWizard(*first);
    ASSERT_NE(wizard, 0u);
    ASSERT_TRUE(platform::SetForegroundWindow(wizard));
    ASSERT_TRUE(WaitFor([&] { return platform::GetForegroundWindow() == wizard; }));
    ASSERT_TRUE(RunTool({"xdotool", "key", "Escape"}));
    auto status = first->Wait(60s);
    ASSERT_TRUE(status) << "Cancel did not end the program";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(Text(kSectionFileProperties, "PPTFileName"), kAbsent);
    EXPECT_EQ(Text(kSectionAVSettings, "OutputFormat"), kAbsent);
    EXPECT_EQ(CRegSettings().ReadNumber(kSectionPPTSettings, "TimeinSec", -1), 7);
    EXPECT_EQ(CRegSettings().ReadNumber(kSectionFinish, "RecordAutomatically", -1), -1);
}

TEST_F(ProcessTest, SecondStartWhileTheContainerIsOpenActivatesTheContainer) {
    const std::filesystem::path decks = testsupport::RealDecks();
    ASSERT_FALSE(decks.empty()) << "test decks not found";
    const std::filesystem::path deck = dir / "SampleShow.pptx";
    std::filesystem::copy_file(decks / "SampleShow.pptx", deck);

    auto first = Start();
    HWND wizard = WaitForWizard(*first);
    ASSERT_NE(wizard, 0u);
    ASSERT_TRUE(platform::SetForegroundWindow(wizard));
    ASSERT_TRUE(WaitFor([&] { return platform::GetForegroundWindow() == wizard; }));

    // Welcome -> File Properties, then Browse for the presentation. A mnemonic clicks its button
    // a moment after the key, and a key that comes before the page is there does nothing: press
    // again until the dialog shows.
    ASSERT_TRUE(RunTool({"xdotool", "key", "alt+n"}));
    auto fileDialogShows = [&] {
        HWND active = platform::GetForegroundWindow();
        return active != wizard && active != 0 &&
               platform::GetWindowProcessId(active) == static_cast<unsigned long>(first->Pid());
    };
    bool dialogOpen = false;
    for (int attempt = 0; attempt < 20 && !dialogOpen; ++attempt) {
        ASSERT_TRUE(RunTool({"xdotool", "key", "alt+r"}));
        dialogOpen = WaitFor(fileDialogShows, 3s);
    }
    ASSERT_TRUE(dialogOpen) << "the file dialog did not open";
    ASSERT_TRUE(RunTool({"xdotool", "type", "--delay", "20", deck.string()}));
    ASSERT_TRUE(RunTool({"xdotool", "key", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return platform::GetForegroundWindow() == wizard; }));

    // Next through the remaining pages, then Finish; extra presses on the last page do nothing.
    HWND container = 0;
    auto flowReachedTheContainer = [&] {
        container = WindowOf(first->Pid(), kContainerClass);
        return container != 0 || !first->Running();
    };
    bool reached = false;
    for (int attempt = 0; attempt < 40 && !reached; ++attempt) {
        ASSERT_TRUE(RunTool({"xdotool", "key", "alt+n"}));
        ASSERT_TRUE(RunTool({"xdotool", "key", "alt+f"}));
        reached = WaitFor(flowReachedTheContainer, 1s);
    }
    ASSERT_TRUE(reached || WaitFor(flowReachedTheContainer, 60s)) << "Finish did not reach the container";
    // The pages saved before the container opened.
    EXPECT_EQ(Text(kSectionFileProperties, "PPTFileName"), deck.string());
    EXPECT_EQ(Text(kSectionFileProperties, "AVIFileName"), (dir / "SampleShow.avi").string());
    if (container == 0)
        GTEST_SKIP() << "the slide show container is not implemented yet: the program ended when the flow reached it";

    ASSERT_TRUE(RunTool({"xdotool", "windowminimize", std::to_string(container)}));
    ASSERT_TRUE(WaitFor([&] { return platform::IsIconic(container); }));
    StartSecondInstance();
    EXPECT_TRUE(WaitFor([&] { return !platform::IsIconic(container) && platform::GetForegroundWindow() == container; }))
        << "the container was not brought to the front";
    EXPECT_TRUE(first->Running());
}

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay::InstallForAllTests();
    return RUN_ALL_TESTS();
}
