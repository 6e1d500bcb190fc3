#pragma once
// Child processes of the program: started from an argument vector (never a shell), with no
// descriptor of ours inherited, their output kept in bounded buffers, and ended only by the
// object that started them.

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

struct ProcessLaunch {
    std::filesystem::path program;                                  // a path, as FindProgram gives it
    std::vector<std::string> arguments;                             // argv[1...]
    std::string argv0;                                              // empty: the program's file name
    std::vector<std::pair<std::string, std::string>> environment;   // set or replaced in the child
    std::vector<std::string> unsetEnvironment;                      // removed from the child's
    std::filesystem::path workingDirectory;                         // empty: ours
    bool pipeInput = false;                                         // else standard input is /dev/null
    bool captureOutput = true;                                      // else standard output and error go to /dev/null
    bool captureErrorOutput = true;                                 // with captureOutput; else standard error is ours
    bool ownProcessGroup = false;                                   // for programs that start children of their own
    std::size_t outputLimit = 64 * 1024;                            // bytes kept of each stream: the last ones
};

struct ProcessExit {
    bool exited = false;   // by exit(); else by a signal
    int code = -1;         // exit status, or the signal's number
    bool Succeeded() const { return exited && code == 0; }
    std::string Describe() const;   // "exit status 1", "signal 9"
};

class ProcessStartError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ChildProcess {
public:
    using LineHandler = std::function<void(std::string_view line)>;

    // Starts the program at once; throws ProcessStartError when it cannot be started.
    explicit ChildProcess(const ProcessLaunch& launch);
    // A child still running is killed (with its group, when it has one) and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }

    // Each complete line of standard output, without its line break, goes to the handler
    // instead of the output buffer. Set it before the first Wait or ReadLine.
    void SetLineHandler(LineHandler handler) { m_onLine = std::move(handler); }

    // The next line of standard output; nullopt at its end or after the time-out. Not with a
    // line handler. One thread reads and waits.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Writes to its standard input (pipeInput only); false once the child closed it.
    bool WriteInput(std::string_view data);
    void CloseInput();

    // Reads its output until it ends; its exit, or nullopt if it still runs after the time-out.
    // One thread reads and waits.
    std::optional<ProcessExit> Wait(std::chrono::milliseconds timeout);
    ProcessExit Wait();

    // Any thread: a signal to the child (and its group when it has one) while it has not been
    // reaped; a pid that is no longer ours is never signalled.
    void Terminate();
    void Kill();
    // With ownProcessGroup: kills what is left of its group, also after the child itself has
    // ended (the system does not give a group's number to a new process while a member lives).
    void KillGroup();

    // The last outputLimit bytes of each stream (valid after Wait; lines given to the handler
    // are not kept).
    const std::string& Output() const { return m_output.tail; }
    const std::string& ErrorOutput() const { return m_error.tail; }

private:
    struct Stream {
        int fd = -1;
        std::string pending;   // a line not yet complete (output with a handler or a reader)
        std::string tail;
        bool lines = false;
    };

    void Signal(int number);
    // Reads whatever comes within the time: the bytes read, or -1 when every stream has ended.
    long Pump(std::chrono::milliseconds slice);
    void EndOf(Stream& stream);
    void DrainAfterExit();
    void Take(Stream& stream, const char* data, std::size_t size);
    void Keep(std::string& tail, std::string_view data) const;
    bool Reap(bool block);

    pid_t m_pid = -1;
    bool m_group = false;
    std::size_t m_limit = 0;
    int m_input = -1;
    Stream m_output;
    Stream m_error;
    static constexpr std::size_t kMaxQueuedLines = 4096;
    std::deque<std::string> m_lines;   // for ReadLine, not yet returned (the newest ones)
    LineHandler m_onLine;

    std::mutex m_reapLock;   // guards m_exit against Signal from another thread
    std::optional<ProcessExit> m_exit;
};

// Starts the program, waits at most timeout, kills it when it is still running then, and
// gives its exit (nullopt on time-out). The output goes to *output when given.
std::optional<ProcessExit> RunProcess(const ProcessLaunch& launch, std::chrono::milliseconds timeout,
                                      std::string* output = nullptr, std::string* errorOutput = nullptr);

}   // namespace platform
