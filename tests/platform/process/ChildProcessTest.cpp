// Child processes against real programs: what reaches the child, what comes back, how it ends.

#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"
#include "support/FileContents.h"
#include "support/TempDir.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::ChildProcess;
using platform::ProcessLaunch;

namespace {

ProcessLaunch Program(const std::filesystem::path& program, std::vector<std::string> arguments = {}) {
    ProcessLaunch launch;
    launch.program = program;
    launch.arguments = std::move(arguments);
    return launch;
}

ProcessLaunch Shell(const std::string& script) { return Program("/bin/sh", {"-c", script}); }

std::vector<std::string> Lines(ChildProcess& child) {
    std::vector<std::string> lines;
    while (auto line = child.ReadLine(10s)) lines.push_back(*line);
    return lines;
}

void WriteExecutable(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << "#!/bin/sh\n" << text << "\n";
    chmod(path.c_str(), 0755);
}

// A process that has ended and been reaped by whoever reaps orphans, or is a zombie.
bool Gone(pid_t pid) {
    const std::string text = testsupport::FileContents("/proc/" + std::to_string(pid) + "/stat");
    if (text.empty()) return true;
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}   // namespace

TEST(ChildProcess, EachArgumentArrivesAsItIsWithNoShellInBetween) {
    const std::vector<std::string> arguments{"a b", "\"quoted\"", "$HOME", "x; touch /tmp/nothing", "", "*"};
    ProcessLaunch launch = Program("/usr/bin/printf", {"[%s]\\n"});
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    ChildProcess child(launch);
    std::vector<std::string> expected;
    for (const auto& a : arguments) expected.push_back("[" + a + "]");
    EXPECT_EQ(Lines(child), expected);
    EXPECT_TRUE(child.Wait().Succeeded());
}

TEST(ChildProcess, InheritsNoDescriptorOfOurs) {
    int fd = open("/dev/null", O_RDONLY);   // deliberately without O_CLOEXEC
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dup2(fd, 57), 57);
    ChildProcess child(Shell("ls /proc/self/fd"));
    auto lines = Lines(child);
    close(57);
    close(fd);
    // ls holds one descriptor of its own on the folder it lists.
    EXPECT_LE(lines.size(), 4u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "57"), 0);
}

TEST(ChildProcess, ExitStatusAndSignalAreTold) {
    struct Case {
        const char* script;
        bool exited;
        int code;
    };
    for (const Case& c : {Case{"exit 0", true, 0}, Case{"exit 3", true, 3}, Case{"kill -9 $$", false, SIGKILL},
                          Case{"kill -TERM $$", false, SIGTERM}}) {
        ChildProcess child(Shell(c.script));
        auto exit = child.Wait();
        EXPECT_EQ(exit.exited, c.exited) << c.script;
        EXPECT_EQ(exit.code, c.code) << c.script;
        EXPECT_EQ(exit.Succeeded(), c.exited && c.code == 0) << c.script;
    }
}

TEST(ChildProcess, OutputIsKeptUpToItsLimitFromTheEnd) {
    ProcessLaunch launch = Shell("i=0; while [ $i -lt 5000 ]; do echo line$i; echo err$i >&2; i=$((i+1)); done");
    launch.outputLimit = 100;
    ChildProcess child(launch);
    EXPECT_TRUE(child.Wait().Succeeded());
    EXPECT_EQ(child.Output().size(), 100u);
    EXPECT_EQ(child.ErrorOutput().size(), 100u);
    EXPECT_TRUE(child.Output().ends_with("line4999\n"));
    EXPECT_TRUE(child.ErrorOutput().ends_with("err4999\n"));
}

TEST(ChildProcess, LineHandlerSeesEveryLineIncludingAnUnfinishedLastOne) {
    ChildProcess child(Shell("printf 'one\\r\\ntwo\\n\\nthree'"));
    std::vector<std::string> lines;
    child.SetLineHandler([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(child.Wait().Succeeded());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"}));
}

TEST(ChildProcess, EnvironmentIsSetAndRemovedForTheChildOnly) {
    setenv("VELMORA_TEST_KEEP", "kept", 1);
    setenv("VELMORA_TEST_DROP", "dropped", 1);
    ProcessLaunch launch = Shell("echo \"${VELMORA_TEST_KEEP}|${VELMORA_TEST_DROP:-none}|${VELMORA_TEST_NEW}\"");
    launch.environment = {{"VELMORA_TEST_NEW", "a b;c"}};
    launch.unsetEnvironment = {"VELMORA_TEST_DROP"};
    ChildProcess child(launch);
    EXPECT_EQ(Lines(child), std::vector<std::string>{"kept|none|a b;c"});
    EXPECT_STREQ(getenv("VELMORA_TEST_DROP"), "dropped");
}

TEST(ChildProcess, InputPipeAndWorkingFolder) {
    testsupport::TempDir dir;
    ProcessLaunch launch = Shell("pwd; cat");
    launch.pipeInput = true;
    launch.workingDirectory = dir.Path();
    ChildProcess child(launch);
    ASSERT_TRUE(child.WriteInput("from us\n"));
    child.CloseInput();
    EXPECT_EQ(Lines(child), (std::vector<std::string>{std::filesystem::canonical(dir.Path()).string(), "from us"}));
}

TEST(ChildProcess, TimeOutEndsTheChildAndNothingElse) {
    std::string output;
    auto exit = platform::RunProcess(Shell("echo started; exec sleep 30"), 300ms, &output);
    EXPECT_FALSE(exit.has_value());
    EXPECT_EQ(output, "started\n");

    ChildProcess child(Shell("exec sleep 30"));
    EXPECT_FALSE(child.Wait(100ms).has_value());
    pid_t pid = child.Pid();
    child.Kill();
    auto ended = child.Wait(10s);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->code, SIGKILL);
    // Reaped: a later kill must not reach whatever takes the number over.
    child.Kill();
    EXPECT_TRUE(Gone(pid));
}

TEST(ChildProcess, KillFromAnotherThreadWhileWaiting) {
    ProcessLaunch launch = Shell("exec sleep 30");
    launch.captureOutput = false;
    ChildProcess child(launch);
    std::thread killer([&] {
        std::this_thread::sleep_for(100ms);
        child.Kill();
    });
    auto exit = child.Wait();
    killer.join();
    EXPECT_FALSE(exit.exited);
    EXPECT_EQ(exit.code, SIGKILL);
}

TEST(ChildProcess, OwnGroupEndsWhatTheChildStarted) {
    ProcessLaunch launch = Shell("sleep 30 & echo $!; wait");
    launch.ownProcessGroup = true;
    ChildProcess child(launch);
    auto line = child.ReadLine(10s);
    ASSERT_TRUE(line.has_value());
    pid_t grandchild = std::stoi(*line);
    child.Kill();
    child.Wait();
    for (int i = 0; i < 500 && !Gone(grandchild); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(Gone(grandchild));
}

TEST(ChildProcess, KillGroupEndsWhatOutlivedTheChild) {
    ProcessLaunch launch = Shell("sleep 30 >/dev/null 2>&1 & echo $!");
    launch.ownProcessGroup = true;
    ChildProcess child(launch);
    auto line = child.ReadLine(10s);
    ASSERT_TRUE(line.has_value());
    pid_t grandchild = std::stoi(*line);
    EXPECT_TRUE(child.Wait().Succeeded());
    EXPECT_FALSE(Gone(grandchild));
    child.KillGroup();
    for (int i = 0; i < 500 && !Gone(grandchild); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(Gone(grandchild));
}

TEST(ChildProcess, DestructorEndsAChildStillRunning) {
    pid_t pid;
    {
        ChildProcess child(Shell("exec sleep 30"));
        pid = child.Pid();
    }
    EXPECT_TRUE(Gone(pid));
}

TEST(ChildProcess, AProgramThatCannotStartThrows) {
    EXPECT_THROW(ChildProcess(Program("/nonexistent/program")), platform::ProcessStartError);
    testsupport::TempDir dir;
    std::ofstream(dir / "plain") << "not a program\n";
    EXPECT_THROW(ChildProcess(Program(dir / "plain")), platform::ProcessStartError);
}

TEST(FindProgram, FollowsItsRuleAndNeverTheCurrentFolder) {
    testsupport::TempDir first, onPath, current;
    WriteExecutable(first / "tool", "echo first");
    WriteExecutable(onPath / "tool", "echo path");
    WriteExecutable(onPath / "other", "echo other");
    WriteExecutable(current / "here", "echo here");
    std::ofstream(onPath / "plain") << "data\n";
    mkdir((onPath / "folder").c_str(), 0755);

    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    const auto oldCwd = std::filesystem::current_path();
    setenv("PATH", (":.:relative:" + onPath.Path().string()).c_str(), 1);
    std::filesystem::current_path(current.Path());

    struct Case {
        std::string name;
        std::vector<std::filesystem::path> first;
        std::optional<std::filesystem::path> found;
    };
    const std::vector<Case> cases{
        {"tool", {first.Path()}, first / "tool"},
        {"tool", {}, onPath / "tool"},
        {"other", {first.Path()}, onPath / "other"},
        {"here", {}, std::nullopt},                // only in the current folder
        {"tool", {"relative"}, onPath / "tool"},   // relative first folders are no folders
        {"plain", {}, std::nullopt},               // not executable
        {"folder", {}, std::nullopt},
        {(first / "tool").string(), {}, first / "tool"},
        {"./here", {}, std::filesystem::path("./here")},   // a path is taken as it is
        {"", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::FindProgram(c.name, c.first), c.found) << c.name;

    std::filesystem::current_path(oldCwd);
    setenv("PATH", oldPath.c_str(), 1);
}

TEST(ProgramFolder, IsTheFolderOfThisExecutable) {
    EXPECT_TRUE(std::filesystem::exists(platform::ProgramFolder() / "process_child_test"));
}
