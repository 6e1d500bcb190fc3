#pragma once
// A desktop-wide named mutex for the single-instance rule: a lock file named after the mutex in
// a folder of the user's own ($XDG_RUNTIME_DIR; else <temp>/velmora-<uid>, made 0700; else
// ~/.cache/velmora), each checked to be ours and closed to others, held with flock for the life
// of the object. A lock file that is not ours is never taken for a running instance.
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

    // Outcome of the creation: AlreadyExists when another process of ours holds it,
    // AccessDenied when the lock file cannot be opened by us, is not ours, or no private folder
    // for it can be had.
    Result Outcome() const { return m_result; }
    const std::string& LockFilePath() const { return m_path; }

private:
    int m_fd = -1;
    Result m_result = Result::Failed;
    std::string m_path;
};

}   // namespace platform
