#include "platform/process/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> ChildEnvironment(const ProcessLaunch& launch) {
    auto replaced = [&](std::string_view entry) {
        std::string_view name = entry.substr(0, entry.find('='));
        for (const auto& unset : launch.unsetEnvironment)
            if (name == unset) return true;
        for (const auto& [key, value] : launch.environment)
            if (name == key) return true;
        return false;
    };
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry)
        if (!replaced(*entry)) result.emplace_back(*entry);
    for (const auto& [key, value] : launch.environment) result.push_back(key + "=" + value);
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

void ClosePipe(int (&fds)[2]) {
    for (int& fd : fds)
        if (fd >= 0) close(fd), fd = -1;
}

}   // namespace

std::string ProcessExit::Describe() const {
    return exited ? "exit status " + std::to_string(code) : "signal " + std::to_string(code);
}

ChildProcess::ChildProcess(const ProcessLaunch& launch) : m_group(launch.ownProcessGroup), m_limit(launch.outputLimit) {
    int input[2] = {-1, -1}, output[2] = {-1, -1}, error[2] = {-1, -1};
    auto fail = [&](const std::string& what, int code) {
        ClosePipe(input), ClosePipe(output), ClosePipe(error);
        throw ProcessStartError(what + " " + launch.program.string() + ": " + std::strerror(code));
    };
    if (launch.pipeInput && pipe2(input, O_CLOEXEC) != 0) fail("cannot make a pipe for", errno);
    const bool captureError = launch.captureOutput && launch.captureErrorOutput;
    if (launch.captureOutput && pipe2(output, O_CLOEXEC) != 0) fail("cannot make a pipe for", errno);
    if (captureError && pipe2(error, O_CLOEXEC) != 0) fail("cannot make a pipe for", errno);

    SpawnActions actions;
    if (launch.pipeInput) posix_spawn_file_actions_adddup2(actions.get(), input[0], 0);
    else posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    if (launch.captureOutput) {
        posix_spawn_file_actions_adddup2(actions.get(), output[1], 1);
        if (captureError) posix_spawn_file_actions_adddup2(actions.get(), error[1], 2);
    } else {
        posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
    }
    // Whatever else we hold open (X connections, the office's pipes, recordings) stays ours.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    if (!launch.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(actions.get(), launch.workingDirectory.c_str());

    SpawnAttributes attributes;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    posix_spawnattr_setsigmask(attributes.get(), &none);
    posix_spawnattr_setsigdefault(attributes.get(), &all);
    if (launch.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(attributes.get(), 0);
    }
    posix_spawnattr_setflags(attributes.get(), flags);

    // (Some programs find their own folder by the name they were started as.)
    std::vector<std::string> argv{launch.argv0.empty() ? launch.program.filename().string() : launch.argv0};
    argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> env = ChildEnvironment(launch);
    auto argvPointers = Pointers(argv);
    auto envPointers = Pointers(env);
    int rc = posix_spawn(&m_pid, launch.program.c_str(), actions.get(), attributes.get(), argvPointers.data(),
                         envPointers.data());
    if (rc != 0) {
        m_pid = -1;
        fail("cannot start", rc);
    }
    if (launch.pipeInput) close(input[0]), m_input = input[1];
    if (launch.captureOutput) {
        close(output[1]);
        m_output.fd = output[0];
        if (captureError) close(error[1]), m_error.fd = error[0];
        m_output.lines = true;
    }
}

ChildProcess::~ChildProcess() {
    CloseInput();
    if (!m_exit) {
        Kill();
        Reap(true);
    }
    for (Stream* s : {&m_output, &m_error})
        if (s->fd >= 0) close(s->fd);
}

void ChildProcess::Terminate() { Signal(SIGTERM); }
void ChildProcess::Kill() { Signal(SIGKILL); }

void ChildProcess::KillGroup() {
    std::lock_guard lock(m_reapLock);
    if (m_pid > 0 && m_group) kill(-m_pid, SIGKILL);
}

void ChildProcess::Signal(int number) {
    // Until it is reaped, the pid stays this child's (a zombie keeps it), so it cannot hit
    // a process that took the number over.
    std::lock_guard lock(m_reapLock);
    if (m_pid <= 0 || m_exit) return;
    if (m_group) kill(-m_pid, number);
    kill(m_pid, number);
}

bool ChildProcess::Reap(bool block) {
    if (block && !m_exit) {
        // Wait for the end without reaping, so that Signal from another thread never waits
        // on the lock while we do.
        siginfo_t info{};
        while (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
    }
    std::lock_guard lock(m_reapLock);
    if (m_exit) return true;
    int status = 0;
    pid_t r;
    do r = waitpid(m_pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    ProcessExit exit;
    if (r > 0 && WIFEXITED(status)) exit.exited = true, exit.code = WEXITSTATUS(status);
    else if (r > 0 && WIFSIGNALED(status)) exit.code = WTERMSIG(status);
    m_exit = exit;
    return true;
}

void ChildProcess::Keep(std::string& tail, std::string_view data) const {
    tail.append(data);
    if (tail.size() > m_limit) tail.erase(0, tail.size() - m_limit);
}

void ChildProcess::Take(Stream& stream, const char* data, std::size_t size) {
    if (!stream.lines) {
        Keep(stream.tail, {data, size});
        return;
    }
    stream.pending.append(data, size);
    std::size_t start = 0, end;
    while ((end = stream.pending.find('\n', start)) != std::string::npos) {
        std::string_view line(stream.pending.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (m_onLine) m_onLine(line);
        else {
            if (m_lines.size() >= kMaxQueuedLines) m_lines.pop_front();
            m_lines.emplace_back(line);
            Keep(stream.tail, stream.pending.substr(start, end + 1 - start));
        }
        start = end + 1;
    }
    stream.pending.erase(0, start);
    // A line longer than the limit is no line for us: keep its tail only.
    if (stream.pending.size() > m_limit) stream.pending.erase(0, stream.pending.size() - m_limit);
}

void ChildProcess::EndOf(Stream& stream) {
    close(stream.fd);
    stream.fd = -1;
    if (stream.pending.empty()) return;
    std::string last = std::move(stream.pending);   // a last line without its break
    stream.pending.clear();
    if (&stream == &m_output && m_onLine) m_onLine(last);
    else if (&stream == &m_output) m_lines.push_back(last), Keep(stream.tail, last);
    else Keep(stream.tail, last);
}

long ChildProcess::Pump(std::chrono::milliseconds slice) {
    pollfd fds[2];
    Stream* streams[2];
    int n = 0;
    for (Stream* s : {&m_output, &m_error})
        if (s->fd >= 0) fds[n] = {s->fd, POLLIN, 0}, streams[n++] = s;
    if (n == 0) return -1;
    if (poll(fds, nfds_t(n), int(slice.count())) <= 0) return 0;
    long total = 0;
    char buffer[16384];
    for (int i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) Take(*streams[i], buffer, std::size_t(got)), total += got;
        else if (got == 0 || errno != EINTR) EndOf(*streams[i]);
    }
    return total;
}

void ChildProcess::DrainAfterExit() {
    // What the child wrote before it ended is still in the pipes; a grandchild that holds
    // them open must not keep us waiting.
    for (int round = 0; round < 64 && Pump(std::chrono::milliseconds(0)) > 0; ++round) {}
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (m_lines.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || m_output.fd < 0) break;
        Pump(left);
    }
    if (m_lines.empty()) return std::nullopt;
    std::string line = std::move(m_lines.front());
    m_lines.pop_front();
    return line;
}

bool ChildProcess::WriteInput(std::string_view data) {
    while (m_input >= 0 && !data.empty()) {
        ssize_t n = write(m_input, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(std::size_t(n));
    }
    return m_input >= 0;
}

void ChildProcess::CloseInput() {
    if (m_input >= 0) close(m_input), m_input = -1;
}

std::optional<ProcessExit> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (Reap(false)) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto slice = std::min(left, std::chrono::milliseconds(20));
        if (Pump(slice) < 0) std::this_thread::sleep_for(std::min(slice, std::chrono::milliseconds(5)));
    }
    DrainAfterExit();
    return m_exit;
}

ProcessExit ChildProcess::Wait() {
    while (!Reap(false))
        if (Pump(std::chrono::milliseconds(20)) < 0) {
            Reap(true);
            break;
        }
    DrainAfterExit();
    return *m_exit;
}

std::optional<ProcessExit> RunProcess(const ProcessLaunch& launch, std::chrono::milliseconds timeout,
                                      std::string* output, std::string* errorOutput) {
    ChildProcess child(launch);
    auto exit = child.Wait(timeout);
    if (!exit) {
        child.Kill();
        child.Wait();
    }
    if (output) *output = child.Output();
    if (errorOutput) *errorOutput = child.ErrorOutput();
    return exit;
}

}   // namespace platform
