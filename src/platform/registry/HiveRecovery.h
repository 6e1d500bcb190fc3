#pragma once
// Moving a damaged hive file out of the way, and the folder lock that keeps threads and
// processes from opening the hive while that happens.
// Thread-safety: safe on any thread; the lock also orders threads of one process.

#include <functional>
#include <string>

namespace platform::registry::detail {

// A flock on the hive file's folder: shared while a connection opens, exclusive while a
// damaged file is moved aside. Best effort: if the folder cannot be locked within a
// generous time, the holder goes on without it rather than hang.
class FolderLock {
public:
    enum class Mode { Shared, Exclusive };
    FolderLock(const std::string& hiveFile, Mode mode);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Moves the hive file and its journal files to "<file>.damaged-<YYYYMMDD-HHMMSS>" (kept for
// the user) and writes one debug line naming both paths. stillDamaged is asked under the
// exclusive lock first: another thread or process may have started a fresh hive already.
// Without that lock nothing is moved: an opener half-way could be taken for damage.
// Returns false when the file was left in place.
bool MoveDamagedHiveAside(const std::string& hiveFile, const std::function<bool()>& stillDamaged);

// Creates the folder of the hive file when missing. False (with errorText) when it cannot.
bool EnsureHiveFolder(const std::string& hiveFile, std::string& errorText);

}   // namespace platform::registry::detail
