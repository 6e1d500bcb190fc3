#pragma once
// A child process for tests: argument vector (never a shell), extra environment, a pipe on its
// standard input and output, its own process group so that ending it ends what it started.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    explicit ChildProcess(const std::vector<std::string>& argv, const Environment& environment = {});
    ~ChildProcess();   // ends the process group if still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // One line of its output without the line break; nullopt at end of output or time-out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    void CloseInput();

    // Its exit status once it ended within timeout (a signal counts as 128 + number).
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    // SIGTERM to its group, then SIGKILL when it does not go within a few seconds.
    void End();

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
    std::optional<int> m_status;
};

// This test binary, for re-running itself as a helper process.
std::string SelfExecutable();

}  // namespace testsupport
