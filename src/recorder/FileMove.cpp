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

// 0 when the file's data (or the folder's entries) reached the disk, else the error.
int SyncPath(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

std::string FolderOf(const std::string& file) {
    const fs::path folder = fs::path(file).parent_path();
    return folder.empty() ? "." : folder.string();
}

void SyncFileAndFolder(const std::string& file) {
    SyncPath(file, O_RDONLY);
    SyncPath(FolderOf(file), O_RDONLY | O_DIRECTORY);
}

bool IsDirectory(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Puts source in target's place without replacing a file there; 0 or the errno.
int RenameNoReplace(const std::string& source, const std::string& target) {
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) return error;
    // A file system without the no-replace rename: a hard link refuses an existing name too.
    if (link(source.c_str(), target.c_str()) != 0) return errno;
    unlink(source.c_str());
    return 0;
}

// Across file systems: the copy is made under a name of its own beside the target and put in
// place only when it is whole on the disk, so a copy cut short (the disk full) never stands under
// the target's name, and the source goes only once its copy is safe.
int CopyThenDelete(const std::string& source, const std::string& target, bool replace) {
    const fs::path to(target);
    const std::string partial =
        (to.parent_path() / ("." + to.filename().string() + ".partial-" + std::to_string(getpid()))).string();
    std::error_code ec;
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec);
    int error = ec ? (ec.value() ? ec.value() : EIO) : 0;
    if (!error) error = SyncPath(partial, O_RDONLY);
    if (!error) error = replace ? (std::rename(partial.c_str(), target.c_str()) == 0 ? 0 : errno)
                                : RenameNoReplace(partial, target);
    if (error) {
        unlink(partial.c_str());
        return error;
    }
    SyncPath(FolderOf(target), O_RDONLY | O_DIRECTORY);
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
    const int error = RenameNoReplace(source, target);
    if (error == 0) {
        SyncFileAndFolder(target);
        return 0;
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
