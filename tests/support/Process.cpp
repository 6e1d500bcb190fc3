#include "support/Process.h"

#include "platform/process/ProgramSearch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {
namespace {

// What a test reads of a child is small, or a whole file it decodes: keep all of it.
constexpr std::size_t kWholeOutput = std::size_t(1) << 30;

platform::ProcessLaunch SpecFor(const std::vector<std::string>& argv, const Environment& environment) {
    if (argv.empty()) throw platform::ProcessStartError("no program to start");
    auto program = platform::FindProgram(argv[0]);
    if (!program) throw platform::ProcessStartError("no program " + argv[0] + " on PATH");
    platform::ProcessLaunch launch;
    launch.program = *program;
    launch.arguments.assign(argv.begin() + 1, argv.end());
    launch.environment = environment;
    launch.outputLimit = kWholeOutput;
    return launch;
}

int ExitCode(const platform::ProcessExit& exit) { return exit.exited ? exit.code : 128 + exit.code; }

}   // namespace

RunResult Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout, const Environment& environment,
              bool echo) {
    RunResult result;
    try {
        platform::ChildProcess child(SpecFor(argv, environment));
        if (echo)
            child.SetLineHandler([](std::string_view line) {
                std::fwrite(line.data(), 1, line.size(), stdout);
                std::fputc('\n', stdout);
                std::fflush(stdout);
            });
        std::optional<platform::ProcessExit> exit = child.Wait(timeout);
        if (!exit) {
            child.Kill();
            child.Wait();
            result.timedOut = true;
        } else {
            result.exitCode = ExitCode(*exit);
        }
        result.out = child.Output();
        result.err = child.ErrorOutput();
        if (result.timedOut) result.err += "\n(killed after the time-out)";
        if (echo) std::fputs(result.err.c_str(), stderr);
    } catch (const platform::ProcessStartError& e) {
        result.err = e.what();
    }
    return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& environment) {
    try {
        platform::ProcessLaunch launch = SpecFor(argv, environment);
        launch.pipeInput = true;
        launch.ownProcessGroup = true;
        // Its diagnostics go to the test's log as they come: a pipe nobody reads would block it.
        launch.captureErrorOutput = false;
        launch.outputLimit = 1 << 20;
        m_child = std::make_unique<platform::ChildProcess>(launch);
    } catch (const platform::ProcessStartError& e) {
        m_startError = e.what();
    }
}

ChildProcess::~ChildProcess() { End(); }

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    if (!m_child) return std::nullopt;
    return m_child->ReadLine(timeout);
}

void ChildProcess::CloseInput() {
    if (m_child) m_child->CloseInput();
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (!m_child) return std::nullopt;
    if (!m_status)
        if (auto exit = m_child->Wait(timeout)) m_status = ExitCode(*exit);
    return m_status;
}

bool ChildProcess::Running() { return m_child && !Wait(std::chrono::milliseconds(0)); }

void ChildProcess::End() {
    if (!m_child) return;
    const pid_t group = m_child->Pid();
    if (!m_status) {
        m_child->Terminate();
        if (!Wait(std::chrono::seconds(5))) {
            m_child->Kill();
            m_status = ExitCode(m_child->Wait());
        }
    }
    // The group outlives its leader while members remain, so its number is still ours.
    kill(-group, SIGKILL);
}

pid_t StartServer(const std::vector<std::string>& argv, int keepFd) {
    // fork and exec rather than posix_spawn: only the child itself can ask to die with its parent.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    const int devnull = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(devnull, fd);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    execvp(args[0], args.data());
    _exit(127);
}

void StopServer(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool ProcessRuns(pid_t pid) {
    if (pid <= 0) return false;
    // A plain read: the process may end while its file is read.
    std::string stat;
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[1024];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n <= 0) return false;
    stat.assign(buffer, std::size_t(n));
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

std::string SelfExecutable() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) m_previous = old;
    if (value) setenv(m_name.c_str(), value->c_str(), 1);
    else unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (m_previous) setenv(m_name.c_str(), m_previous->c_str(), 1);
    else unsetenv(m_name.c_str());
}

}   // namespace testsupport
