#include "platform/sync/NamedMutex.h"

#include "platform/debug/DebugOutput.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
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

// The user's runtime folder is private to the session. The shared temp folder is the fallback;
// there the user id joins the name, so that one user's instance never blocks another's.
std::string LockPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    if (runtime && *runtime == '/' && std::filesystem::is_directory(runtime, error))
        return (std::filesystem::path(runtime) / (SafeFileName(name) + ".lock")).string();
    auto temp = std::filesystem::temp_directory_path(error);
    std::filesystem::path folder = error ? std::filesystem::path("/tmp") : temp;
    return (folder / (SafeFileName(name) + "-" + std::to_string(getuid()) + ".lock")).string();
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name) {
    m_path = LockPath(name);
    // Never follow a link someone left in a shared temp folder.
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        int error = errno;
        m_result = (error == EACCES || error == EPERM) ? Result::AccessDenied : Result::Failed;
        OutputDebugStringF("NamedMutex: cannot open %s (%d)\n", m_path.c_str(), error);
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

}  // namespace platform
