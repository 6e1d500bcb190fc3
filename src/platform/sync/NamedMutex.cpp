#include "platform/sync/NamedMutex.h"

#include "platform/debug/DebugOutput.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The lock file's name comes from the mutex name alone, reduced to characters that cannot
// leave the folder or mean anything to a shell.
std::string SafeFileName(const std::string& name) {
    std::string safe;
    for (unsigned char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '{' || c == '}';
        safe += plain ? static_cast<char>(c) : '_';
    }
    if (safe.size() > 200) safe.resize(200);
    if (safe.empty()) safe = "_";
    return safe;
}

// A folder of ours alone: a real folder (no link), owned by us, that nobody else may enter or
// write, so that no other account can put a file under the lock's name.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The session's runtime folder (private by its definition, but checked); without one, a folder
// of the user's own in the shared temporary folder (made 0700, and used only when it is ours);
// last the user's cache folder.
std::string LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && IsPrivateFolder(runtime)) return runtime;
    std::error_code error;
    auto temp = std::filesystem::temp_directory_path(error);
    const std::string shared =
        ((error ? std::filesystem::path("/tmp") : temp) / ("velmora-" + std::to_string(geteuid()))).string();
    mkdir(shared.c_str(), 0700);
    if (IsPrivateFolder(shared)) return shared;
    OutputDebugStringF("NamedMutex: %s is not a private folder of ours\n", shared.c_str());
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/') cache = std::string(home) + "/.cache";
    else if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_dir)
        cache = std::string(entry->pw_dir) + "/.cache";
    if (cache.empty()) return {};
    const std::string own = cache + "/velmora";
    std::filesystem::create_directories(own, error);
    chmod(own.c_str(), 0700);
    return IsPrivateFolder(own) ? own : std::string();
}

std::string LockPath(const std::string& name) {
    const std::string folder = LockFolder();
    return folder.empty() ? std::string() : (std::filesystem::path(folder) / (SafeFileName(name) + ".lock")).string();
}

}   // namespace

NamedMutex::NamedMutex(const std::string& name) {
    m_path = LockPath(name);
    if (m_path.empty()) {
        OutputDebugString("NamedMutex: no private folder for the lock\n");
        m_result = Result::AccessDenied;
        return;
    }
    // Never through a link.
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (m_fd < 0) {
        int error = errno;
        m_result = (error == EACCES || error == EPERM || error == ELOOP) ? Result::AccessDenied : Result::Failed;
        OutputDebugStringF("NamedMutex: cannot open %s (%d)\n", m_path.c_str(), error);
        return;
    }
    // Only a lock file of ours counts: one of another account's is nobody's instance of us.
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        OutputDebugStringF("NamedMutex: %s is not a lock file of ours\n", m_path.c_str());
        m_result = Result::AccessDenied;
        close(m_fd);
        m_fd = -1;
        return;
    }
    if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_result = Result::Created;
        return;
    }
    int error = errno;
    m_result = error == EWOULDBLOCK ? Result::AlreadyExists : Result::Failed;
    if (m_result == Result::Failed) OutputDebugStringF("NamedMutex: cannot lock %s (%d)\n", m_path.c_str(), error);
    close(m_fd);
    m_fd = -1;
}

NamedMutex::~NamedMutex() {
    // The file stays: removing it would let a third process lock a new file while a second one
    // still holds the old, unlinked one.
    if (m_fd >= 0) close(m_fd);
}

}   // namespace platform
