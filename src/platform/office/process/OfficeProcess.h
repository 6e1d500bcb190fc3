#pragma once
// One office instance that this program started: its private profile in a temporary folder, the
// launcher (oosplash, our child) and the engine (soffice.bin, the launcher's child, which the
// launcher may restart), and their end. Started through the process layer: an argument vector,
// never a shell, and none of our descriptors (X connections, pipes, recordings) inherited.
//
// Every instance is listed process-wide while it lives, so that the process helpers
// (OfficeProcesses.h) can tell our processes from the user's own.
// Thread-safety: every method may be called from any thread.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {
class ChildProcess;
}

namespace platform::office {

class OfficeProcess {
public:
    // Starts the office of programDir (holding oosplash) accepting UNO connections on a new
    // unique pipe, on a new private profile (a copy of profileTemplate when one is given).
    // Throws OfficeError when it cannot be started.
    // playbackSink, when given, is where its media play (PULSE_SINK).
    static std::unique_ptr<OfficeProcess> Start(const std::string& programDir, const std::string& profileTemplate = {},
                                                const std::string& playbackSink = {});
    ~OfficeProcess();   // ends what still runs, removes the profile
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    const std::string& PipeName() const { return m_pipeName; }
    // The socket the office binds for that pipe name (/tmp/OSL_PIPE_<uid>_<name>): a shared
    // folder, where another user may bind the name first.
    std::string PipeSocketPath() const;
    const std::string& ProfileDir() const { return m_profileDir; }
    pid_t LauncherPid() const { return m_launcher; }

    // The processes of this instance that still run (engine first, then the launcher), each
    // checked to be the process we started (same start time, expected program).
    std::vector<pid_t> RunningPids();
    bool IsRunning() { return !RunningPids().empty(); }
    // True once the launcher has gone (it exits when the engine ends).
    bool HasLauncherExited();

    // Waits until every process of the instance has gone; false when some still runs after timeout.
    bool WaitForExit(std::chrono::milliseconds timeout);
    // Ends every process of the instance at once (SIGKILL), engine first.
    void Kill();
    // Ends one process if it is one of this instance's; false otherwise.
    bool KillPid(pid_t pid);

    // Every instance this program started and that still exists.
    static std::vector<OfficeProcess*> Instances();
    static std::mutex& InstancesMutex();

private:
    OfficeProcess() = default;
    void Reap();
    void DiscoverEngines();
    bool IsVerified(pid_t pid);

    std::mutex m_mutex;
    std::string m_profileDir;
    std::string m_pipeName;
    std::unique_ptr<platform::ChildProcess> m_child;   // the launcher
    pid_t m_launcher = -1;
    bool m_launcherReaped = false;
    std::map<pid_t, std::uint64_t> m_known;   // pid -> start time, as seen when found
};

// The socket path of a pipe name of ours.
std::string PipeSocketPathFor(const std::string& pipeName);

}   // namespace platform::office
