#pragma once
// A desktop-wide named mutex for the single-instance rule: a lock file named after the mutex in
// $XDG_RUNTIME_DIR (else the temp folder), held with flock for the life of the object.
// The kernel releases it when the process ends, however it ends.

#include <string>

namespace platform {

class NamedMutex {
public:
    enum class Result { Created, AlreadyExists, AccessDenied, Failed };

    explicit NamedMutex(const std::string& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Outcome of the creation: AlreadyExists when another process holds it, AccessDenied when
    // the lock file exists but cannot be opened by us.
    Result Outcome() const { return m_result; }
    const std::string& LockFilePath() const { return m_path; }

private:
    int m_fd = -1;
    Result m_result = Result::Failed;
    std::string m_path;
};

}  // namespace platform
