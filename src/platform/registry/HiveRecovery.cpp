#include "platform/registry/HiveRecovery.h"

#include "platform/debug/DebugOutput.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::registry::detail {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLockPatience = 30s;

std::string FolderOf(const std::string& file) {
    const fs::path parent = fs::path(file).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::string FreeDamagedName(const std::string& file) {
    const std::string base = file + ".damaged-" + TimeStamp();
    std::string candidate = base;
    for (int n = 2; Exists(candidate) || Exists(candidate + "-wal") || Exists(candidate + "-journal"); ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

}   // namespace

FolderLock::FolderLock(const std::string& hiveFile, Mode mode) {
    m_fd = open(FolderOf(hiveFile).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) return;
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (flock(m_fd, operation) != 0) {
        const bool worthWaiting = errno == EWOULDBLOCK || errno == EINTR;
        if (!worthWaiting || std::chrono::steady_clock::now() > deadline) {
            close(m_fd);
            m_fd = -1;
            return;
        }
        std::this_thread::sleep_for(2ms);
    }
}

FolderLock::~FolderLock() {
    if (m_fd >= 0) close(m_fd);   // closing releases the flock
}

bool MoveDamagedHiveAside(const std::string& hiveFile, const std::function<bool()>& stillDamaged) {
    FolderLock lock(hiveFile, FolderLock::Mode::Exclusive);
    if (!lock.Held()) {
        OutputDebugStringF(
            "Registry: the hive file \"%s\" looks damaged but its folder could not be locked; left it in place.\n",
            hiveFile.c_str());
        return false;
    }
    if (!stillDamaged()) return true;

    const std::string aside = FreeDamagedName(hiveFile);
    // The journal files belong to the damaged file; a fresh hive must never replay them.
    for (const char* suffix : {"-wal", "-journal"}) {
        const std::string journal = hiveFile + suffix;
        if (Exists(journal)) std::rename(journal.c_str(), (aside + suffix).c_str());
    }
    unlink((hiveFile + "-shm").c_str());
    if (std::rename(hiveFile.c_str(), aside.c_str()) != 0) {
        OutputDebugStringF("Registry: the hive file \"%s\" is damaged and could not be moved to \"%s\": %s\n",
                           hiveFile.c_str(), aside.c_str(), std::strerror(errno));
        return false;
    }
    OutputDebugStringF("Registry: the hive file \"%s\" was damaged; moved it to \"%s\" and started a fresh hive.\n",
                       hiveFile.c_str(), aside.c_str());
    return true;
}

bool EnsureHiveFolder(const std::string& hiveFile, std::string& errorText) {
    const fs::path folder = fs::path(hiveFile).parent_path();
    if (folder.empty()) return true;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    if (ec) {
        errorText = "cannot create the folder \"" + folder.string() + "\": " + ec.message();
        return false;
    }
    return true;
}

}   // namespace platform::registry::detail
