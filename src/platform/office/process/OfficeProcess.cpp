#include "platform/office/process/OfficeProcess.h"

#include "platform/debug/DebugOutput.h"
#include "platform/desktop/X11Session.h"
#include "platform/office/OfficeError.h"
#include "platform/office/process/OfficeFontReplacement.h"
#include "platform/office/process/ProcFs.h"
#include "platform/process/ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform::office {
namespace {

constexpr const char* kLauncherName = "oosplash";
constexpr const char* kEngineName = "soffice.bin";

std::set<OfficeProcess*>& InstanceSet() {
    static std::set<OfficeProcess*> set;
    return set;
}

std::string FileUrl(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

constexpr const char* kNoProxy = "http://127.0.0.1:9";

constexpr const char* kPipePrefix = "velmora_office_";   // then "<our pid>_<n>_<random>"

std::string UniquePipeName() {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    return std::string(kPipePrefix) + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(seed() % 1000000);
}

std::filesystem::path TempBase() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : base;
}

constexpr const char* kProfilePrefix = "velmora-office-";   // then "<our pid>-XXXXXX"

// A killed office still writes to its profile until it has really ended.
void WaitUntilEnded(const std::map<pid_t, std::uint64_t>& processes, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto running = [&] {
        for (const auto& [pid, started] : processes)
            if (procfs::IsAlive(pid) && procfs::StartTime(pid) == started) return true;
        return false;
    };
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Another of our processes may be sweeping the same folder at the same time (velmora-batch runs
// one per deck): a removal that meets entries going away under it is tried again until the
// folder is gone.
void RemoveFolder(const std::filesystem::path& folder) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    OutputDebugStringF("office: could not remove the leftover profile %s\n", folder.c_str());
}

// Profiles (and offices still running on them) that a Velmora which is gone left behind, after
// a crash: only a process of ours could have started an office on such a profile.
void SweepLeftovers() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(TempBase(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(kProfilePrefix, 0) != 0) continue;
        std::string rest = name.substr(std::strlen(kProfilePrefix));
        auto dash = rest.find('-');
        if (dash == std::string::npos || dash == 0 || rest.find_first_not_of("0123456789") != dash) continue;
        pid_t creator = pid_t(std::atol(rest.substr(0, dash).c_str()));
        if (creator == getpid() || kill(creator, 0) == 0 || errno != ESRCH) continue;
        struct stat info;
        if (lstat(entry.path().c_str(), &info) != 0 || info.st_uid != getuid() || !S_ISDIR(info.st_mode)) continue;
        const std::string path = entry.path().string();
        std::map<pid_t, std::uint64_t> killed;   // pid -> start time
        for (pid_t pid : procfs::AllProcesses()) {
            if (!procfs::IsOwnedByUs(pid)) continue;
            std::string program = procfs::ExeBaseName(pid);
            if (program != kEngineName && program != kLauncherName) continue;
            for (const auto& arg : procfs::CommandLine(pid))
                if (arg.find(path) != std::string::npos) {
                    OutputDebugStringF("office: ending office %d left behind by Velmora %d\n", int(pid), int(creator));
                    killed[pid] = procfs::StartTime(pid);
                    kill(pid, SIGKILL);
                    break;
                }
        }
        WaitUntilEnded(killed, std::chrono::seconds(5));
        RemoveFolder(entry.path());
    }
}

// The socket of a pipe of ours that no office holds any more: removed when it is a socket of ours.
void RemovePipeSocket(const std::string& socket) {
    struct stat info {};
    if (lstat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == geteuid()) unlink(socket.c_str());
}

// The pipe sockets that offices of a Velmora which is gone left behind (killed, they remove
// nothing): one of ours, named after a process that no longer runs.
void SweepPipeSockets() {
    const std::string socket = PipeSocketPathFor(kPipePrefix);
    const std::filesystem::path folder = std::filesystem::path(socket).parent_path();
    const std::string prefix = std::filesystem::path(socket).filename().string();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const auto underscore = rest.find('_');
        if (underscore == std::string::npos || underscore == 0 || rest.find_first_not_of("0123456789") != underscore)
            continue;
        const pid_t creator = pid_t(std::atol(rest.substr(0, underscore).c_str()));
        if (creator == getpid() || kill(creator, 0) == 0 || errno != ESRCH) continue;
        RemovePipeSocket(entry.path().string());
    }
}

// Our settings in the office's private profile, beside whatever a template brought: links to
// content on other machines (a deck's linked pictures, its referer links) stay unfetched, so a
// deck cannot make the office reach out during the show.
void WriteSafetySettings(const std::string& profileDir) {
    static const char* const kItems =
        "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\">"
        "<prop oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value></prop></item>\n";
    const std::filesystem::path file = std::filesystem::path(profileDir) / "user" / "registrymodifications.xcu";
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::string text;
    if (std::ifstream in(file, std::ios::binary); in) text.assign(std::istreambuf_iterator<char>(in), {});
    const std::string end = "</oor:items>";
    if (const auto at = text.rfind(end); at != std::string::npos) {
        text.insert(at, kItems);
    } else {
        text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
            "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n" +
            std::string(kItems) + end + "\n";
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string MakeProfileDir() {
    std::string pattern = (TempBase() / (std::string(kProfilePrefix) + std::to_string(getpid()) + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw OfficeError("cannot create a profile folder for the office: " + std::string(std::strerror(errno)));
    return buffer.data();
}

}   // namespace

std::string OfficeProcess::PipeSocketPath() const { return PipeSocketPathFor(m_pipeName); }

std::string PipeSocketPathFor(const std::string& pipeName) {
    // Where the office's pipe layer puts its sockets: /tmp, or /var/tmp where /tmp may not be written.
    const char* folder = access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
    return std::string(folder) + "/OSL_PIPE_" + std::to_string(geteuid()) + "_" + pipeName;
}

std::mutex& OfficeProcess::InstancesMutex() {
    static std::mutex m;
    return m;
}

std::vector<OfficeProcess*> OfficeProcess::Instances() { return {InstanceSet().begin(), InstanceSet().end()}; }

std::unique_ptr<OfficeProcess> OfficeProcess::Start(const std::string& programDir, const std::string& profileTemplate,
                                                    const std::string& playbackSink) {
    std::string launcher = programDir + "/" + kLauncherName;
    if (access(launcher.c_str(), X_OK) != 0) throw OfficeError("the office program was not found: " + launcher);

    SweepLeftovers();
    SweepPipeSockets();
    std::unique_ptr<OfficeProcess> process(new OfficeProcess());
    process->m_profileDir = MakeProfileDir();
    process->m_pipeName = UniquePipeName();
    if (!profileTemplate.empty()) {
        std::error_code ec;
        std::filesystem::copy(profileTemplate, process->m_profileDir,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_symlinks,
                              ec);
        std::error_code lockError;
        std::filesystem::remove(std::filesystem::path(process->m_profileDir) / ".lock", lockError);
        if (ec) OutputDebugStringF("office: the profile template %s was not copied whole\n", profileTemplate.c_str());
    }
    WriteSafetySettings(process->m_profileDir);

    std::pair<std::string, std::string> fontSetting;
    try {
        fontSetting = WriteOfficeFontReplacement(process->m_profileDir);
    } catch (const std::exception& e) {
        std::error_code ec;
        std::filesystem::remove_all(process->m_profileDir, ec);
        throw OfficeError(std::string("cannot prepare the office's profile: ") + e.what());
    }

    std::vector<std::string> args = {
        launcher,        "-env:UserInstallation=" + FileUrl(process->m_profileDir),
        "--invisible",   "--norestore",
        "--nologo",      "--nodefault",
        "--nolockcheck", "--accept=pipe,name=" + process->m_pipeName + ";urp;StarOffice.ComponentContext",
    };
    platform::ProcessLaunch launch;
    launch.program = launcher;
    launch.argv0 = launcher;   // the launcher finds the office's folder by the path it was started as
    launch.arguments.assign(args.begin() + 1, args.end());
    // The environment the office's own start script would give it.
    // In a Wayland session it still opens X11 windows (through XWayland): we embed and grab those.
    launch.environment = platform::desktop::X11SessionOverrides();
    launch.environment.emplace_back("SAL_ENABLE_FILE_LOCKING", "1");
    // Its media framework fetches a linked clip while the deck loads, before any shape can be
    // looked at: through a proxy that is no proxy (nothing listens on port 9 of this machine),
    // for every host, nothing leaves.
    for (const char* variable : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ftp_proxy", "all_proxy"})
        launch.environment.emplace_back(variable, kNoProxy);
    launch.unsetEnvironment = {"no_proxy", "NO_PROXY"};
    launch.environment.push_back(fontSetting);
    if (!playbackSink.empty()) launch.environment.emplace_back("PULSE_SINK", playbackSink);
    launch.captureOutput = false;
    try {
        process->m_child = std::make_unique<platform::ChildProcess>(launch);
    } catch (const platform::ProcessStartError& e) {
        std::error_code ec;
        std::filesystem::remove_all(process->m_profileDir, ec);
        throw OfficeError(std::string("cannot start the office: ") + e.what());
    }
    const pid_t pid = process->m_child->Pid();
    process->m_launcher = pid;
    process->m_known[pid] = procfs::StartTime(pid);
    {
        std::lock_guard lock(InstancesMutex());
        InstanceSet().insert(process.get());
    }
    OutputDebugStringF("office: started %s (pid %d, pipe %s)\n", launcher.c_str(), int(pid),
                       process->m_pipeName.c_str());
    return process;
}

OfficeProcess::~OfficeProcess() {
    if (IsRunning()) {
        Kill();
        WaitForExit(std::chrono::seconds(5));
    }
    {
        std::lock_guard lock(InstancesMutex());
        InstanceSet().erase(this);
    }
    std::error_code ec;
    if (!m_profileDir.empty()) std::filesystem::remove_all(m_profileDir, ec);
    // An office that was killed, or died, leaves its socket behind.
    if (!m_pipeName.empty()) RemovePipeSocket(PipeSocketPath());
}

void OfficeProcess::Reap() {
    if (m_launcherReaped || !m_child) return;
    if (m_child->Wait(std::chrono::milliseconds(0))) {
        m_launcherReaped = true;
        m_known.erase(m_launcher);
    }
}

bool OfficeProcess::IsVerified(pid_t pid) {
    auto it = m_known.find(pid);
    if (it == m_known.end() || !procfs::IsAlive(pid)) return false;
    if (procfs::StartTime(pid) != it->second) return false;
    // A process that is exiting has lost its executable link before it becomes a zombie: with
    // the same start time it is still the one we know, and it still runs.
    std::string name = procfs::ExeBaseName(pid);
    return name.empty() || name == kEngineName || name == kLauncherName;
}

void OfficeProcess::DiscoverEngines() {
    // The engine is the launcher's child; once the launcher has gone, it is found by our unique
    // pipe name on its command line.
    std::vector<pid_t> candidates;
    if (!m_launcherReaped) {
        candidates = procfs::Children(m_launcher);
    } else {
        for (pid_t pid : procfs::AllProcesses()) {
            if (m_known.count(pid)) continue;
            for (const auto& arg : procfs::CommandLine(pid))
                if (arg.find(m_pipeName) != std::string::npos) {
                    candidates.push_back(pid);
                    break;
                }
        }
    }
    for (pid_t pid : candidates) {
        if (m_known.count(pid) || !procfs::IsOwnedByUs(pid) || procfs::ExeBaseName(pid) != kEngineName) continue;
        bool ours = false;
        for (const auto& arg : procfs::CommandLine(pid)) ours = ours || arg.find(m_pipeName) != std::string::npos;
        if (ours) m_known[pid] = procfs::StartTime(pid);
    }
}

std::vector<pid_t> OfficeProcess::RunningPids() {
    std::lock_guard lock(m_mutex);
    Reap();
    DiscoverEngines();
    std::vector<pid_t> running;
    for (auto it = m_known.begin(); it != m_known.end();) {
        if (IsVerified(it->first)) {
            running.push_back(it->first);
            ++it;
        } else if (it->first == m_launcher && !m_launcherReaped) {
            ++it;   // a zombie launcher is reaped on the next call
        } else {
            it = m_known.erase(it);
        }
    }
    // Engines first: ending them in this order leaves the launcher nothing to restart.
    std::stable_partition(running.begin(), running.end(), [this](pid_t p) { return p != m_launcher; });
    return running;
}

bool OfficeProcess::HasLauncherExited() {
    std::lock_guard lock(m_mutex);
    Reap();
    return m_launcherReaped;
}

bool OfficeProcess::WaitForExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (!IsRunning()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void OfficeProcess::Kill() {
    for (pid_t pid : RunningPids()) KillPid(pid);   // engine first
}

bool OfficeProcess::KillPid(pid_t pid) {
    std::lock_guard lock(m_mutex);
    if (pid > 0 && pid == m_launcher) {
        // Our own child: once its engine is gone it may end by itself (a zombie until reaped,
        // so its number cannot have gone to another process). Ended either way.
        if (!m_launcherReaped) {
            m_child->Kill();
            m_child->Wait();   // SIGKILL cannot be ignored: this returns at once
            m_launcherReaped = true;
            m_known.erase(pid);
            OutputDebugStringF("office: ended process %d (%s)\n", int(pid), kLauncherName);
        }
        return true;
    }
    if (!IsVerified(pid)) return false;
    if (kill(pid, SIGKILL) != 0) return false;
    OutputDebugStringF("office: ended process %d (%s)\n", int(pid), kEngineName);
    return true;
}

}   // namespace platform::office
