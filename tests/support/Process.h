#pragma once
// Child processes of the tests, on the program's own process layer (platform::ChildProcess):
// an argument vector, never a shell; a bare program name is looked up on PATH; nothing of ours
// inherited; a time-out, after which the child is killed.

#include "platform/process/ChildProcess.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct RunResult {
    int exitCode = -1;       // its exit status, 128 + the signal's number, or -1 (not started, timed out)
    bool timedOut = false;   // it was killed after the time-out
    std::string out;
    std::string err;   // or why it could not start
};

// Runs a program to its end; standard input is /dev/null, both outputs are kept whole. With
// echo, its standard output goes to ours line by line as it comes (out stays empty) and its
// error output after it ended.
RunResult Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = std::chrono::minutes(2),
              const Environment& environment = {}, bool echo = false);

// A program that runs beside the test: standard input and output are pipes, it leads a process
// group of its own, and that group is killed when the object goes.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, const Environment& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_child != nullptr; }
    pid_t Pid() const { return m_child ? m_child->Pid() : -1; }
    const std::string& StartError() const { return m_startError; }

    // One line of its output without the line break; nullopt at end of output or time-out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    void CloseInput();
    // Its exit status as Run gives it, once it ended within timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    // SIGTERM to its group, then SIGKILL when it does not go within a few seconds; whatever it
    // left behind in its group goes too.
    void End();

private:
    std::unique_ptr<platform::ChildProcess> m_child;
    std::string m_startError;
    std::optional<int> m_status;
};

// A server for the whole test binary (Xvfb, a window manager): output to /dev/null, its own
// process group, and it dies with the test binary however that ends (so that no server outlives
// a crashed test and holds ctest's output open). keepFd stays open for it. -1 on failure.
pid_t StartServer(const std::vector<std::string>& argv, int keepFd = -1);
// SIGTERM, then SIGKILL after two seconds; reaps it. pid becomes -1.
void StopServer(pid_t& pid);

// Whether that process exists and is no zombie.
bool ProcessRuns(pid_t pid);

// This test binary, for running itself again as a helper process.
std::string SelfExecutable();

// Sets (or with nullopt unsets) one environment variable for a scope. Not thread-safe: on the
// test's main thread, before threads that read the environment.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

}   // namespace testsupport
