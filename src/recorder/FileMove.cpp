#include "recorder/FileMove.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void SyncPath(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

void SyncFileAndFolder(const std::string& file) {
    SyncPath(file, O_RDONLY);
    fs::path folder = fs::path(file).parent_path();
    SyncPath(folder.empty() ? "." : folder.string(), O_RDONLY | O_DIRECTORY);
}

bool IsDirectory(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int CopyThenDelete(const std::string& source, const std::string& target, bool replace) {
    std::error_code ec;
    fs::copy_file(source, target, replace ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
    if (ec) return ec.value() ? ec.value() : EIO;
    SyncFileAndFolder(target);
    fs::remove(source, ec);
    return 0;
}

}  // namespace

int MoveFileReplacing(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty()) return ENOENT;
    if (std::rename(source.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if (error != EXDEV) return error;
        if (IsDirectory(target)) return EISDIR;
        if (int copyError = CopyThenDelete(source, target, true)) return copyError;
        return 0;
    }
    SyncFileAndFolder(target);
    return 0;
}

int MoveFileNoReplace(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty()) return ENOENT;
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        SyncFileAndFolder(target);
        return 0;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace rename: a hard link refuses an existing name too.
        if (link(source.c_str(), target.c_str()) == 0) {
            unlink(source.c_str());
            SyncFileAndFolder(target);
            return 0;
        }
        error = errno;
    }
    if (error == EXDEV) {
        if (access(target.c_str(), F_OK) == 0) return EEXIST;
        return CopyThenDelete(source, target, false);
    }
    return error;
}

int CreateFileForWriting(const std::string& target) {
    if (target.empty()) return ENOENT;
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return errno;
    struct stat st{};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular ? 0 : EINVAL;
}

void SyncToDisk(const std::string& path) { SyncFileAndFolder(path); }
