/*
 * Puts files under names that must not exist yet, and leaves that decision to the kernel's
 * no-replace rename, exclusive create and hard link rather than to a check made beforehand. Both
 * move functions try a rename first and turn to CopyWithoutName only on EXDEV: Make builds and
 * flushes the copy, Link names it, and only then is the source unlinked. MoveToFreeName keeps its
 * place in the numbered names when it changes from renaming to copying. NameTaken merely saves a
 * pointless copy; the link still has the last word.
 */
#include "platform/disk/FileMove.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// 0 when the file's data (or the folder's entries) reached the disk, else the error.
int SyncPath(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    // The error is taken before close can overwrite errno.
    const int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

// "/o/talk.avi" gives "/o"; a bare "talk.avi" has no parent, and "." stands in because an empty
// path cannot be opened.
std::string FolderOf(const std::string& file) {
    const fs::path folder = fs::path(file).parent_path();
    return folder.empty() ? "." : folder.string();
}

// Data first, then the folder entry that names it. Both results are dropped: a move that has
// already happened is not reported as failed because of a flush.
void SyncFileAndFolder(const std::string& file) {
    SyncPath(file, O_RDONLY);
    SyncPath(FolderOf(file), O_RDONLY | O_DIRECTORY);
}

// Puts source in target's place without replacing a file there; 0 or the errno.
int RenameNoReplace(const std::string& source, const std::string& target) {
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    // EINVAL comes from a file system that does not know the flag, ENOSYS from a kernel without
    // the call. Other errors, such as EEXIST and EXDEV, are real answers for the caller.
    if (error != EINVAL && error != ENOSYS) return error;
    // A file system without the no-replace rename: a hard link refuses an existing name too.
    if (link(source.c_str(), target.c_str()) != 0) return errno;
    // The new name exists before the old one goes, so a stop in between leaves the file with two
    // names, not with none.
    unlink(source.c_str());
    return 0;
}

// lstat does not follow links, so a dangling symbolic link counts as taken, just as rename and
// link would refuse it.
bool NameTaken(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Eight bytes become 16 hex digits, 0x3f giving "3f". The result need not be unique: Open creates
// with O_EXCL and draws again on EEXIST.
std::string RandomSuffix() {
    unsigned char bytes[8];
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) text += {kHex[b >> 4], kHex[b & 15]};
    return text;
}

// Copies from the current offsets of both descriptors to the end of from. The null offsets make
// copy_file_range advance those positions itself, so the read and write loop can take over midway
// without repeating or skipping data.
int CopyData(int from, int to) {
    for (;;) {
        const ssize_t n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0) return 0;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // These four say that the kernel or file system cannot do this kind of copy. Anything
        // else, such as ENOSPC, would hit the manual loop as well and is returned.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
        break;
    }
    // Where the kernel cannot copy between these two: by hand.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take less than it was given: of 65536 bytes with 40000 taken, the next round
        // writes 25536 from buffer + 40000.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(to, buffer + done, std::size_t(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += put;
        }
    }
}

// A whole, flushed copy of a file in the target's folder that takes a name only by a link.
class CopyWithoutName {
public:
    // An unnamed file that was never linked vanishes with its descriptor. A partial name is
    // removed in either case: after a successful Link the data lives on under the target's name.
    ~CopyWithoutName() {
        if (m_fd >= 0) close(m_fd);
        if (!m_partial.empty()) unlink(m_partial.c_str());
    }

    int Make(const std::string& source, const std::string& target) {
        const int from = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (from < 0) return errno;
        struct stat st {};
        // Only a regular file is copied: a folder gives EINVAL, and a symbolic link has already
        // failed in open with ELOOP.
        if (fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(from);
            return EINVAL;
        }
        int error = Open(target);
        if (!error) error = CopyData(from, m_fd);
        close(from);
        // Must come before Link, so that the target's name does not appear for data that is not
        // yet on disk.
        if (!error && fsync(m_fd) != 0) error = errno;
        return error;
    }

    // Gives the copy the name; EEXIST when that is taken. The copy stays for another name.
    int Link(const std::string& target) {
        int result;
        if (m_partial.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
            // The /proc entry is itself a symbolic link; AT_SYMLINK_FOLLOW makes linkat name the
            // open file behind it.
            result = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
            // Without /proc (a bare container), the descriptor itself, where we may.
            if (result != 0 && errno == ENOENT) result = linkat(m_fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH);
        } else {
            result = link(m_partial.c_str(), target.c_str());
        }
        if (result != 0) return errno;
        SyncPath(FolderOf(target), O_RDONLY | O_DIRECTORY);
        return 0;
    }

private:
    int Open(const std::string& target) {
        const std::string folder = FolderOf(target);
        m_fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (m_fd >= 0) return 0;
        // EOPNOTSUPP comes from a file system without O_TMPFILE; a kernel that does not know the
        // flag sees a folder opened for writing and says EISDIR. Other errors, such as EACCES,
        // would stop a named file too.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
        // No unnamed files on this file system: a name nobody else can have made.
        const std::string stem =
            (fs::path(folder) / ("." + fs::path(target).filename().string() + ".partial-")).string();
        // For "/o/talk.avi" this tries "/o/.talk.avi.partial-" plus 16 hex digits. It lies in the
        // target's folder because a hard link cannot cross file systems. Only a name already in
        // use leads to another draw.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string partial = stem + RandomSuffix();
            m_fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (m_fd >= 0) {
                // A non-empty m_partial tells Link which way to name the copy and the destructor
                // that there is a name to remove.
                m_partial = partial;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    int m_fd = -1;
    std::string m_partial;
};

}   // namespace

int MoveFileNoReplace(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty()) return ENOENT;
    const int error = RenameNoReplace(source, target);
    if (error == 0) {
        SyncFileAndFolder(target);
        return 0;
    }
    if (error != EXDEV) return error;
    // Taken already: no copy needed to learn that.
    if (NameTaken(target)) return EEXIST;
    CopyWithoutName copy;
    if (int copyError = copy.Make(source, target)) return copyError;
    if (int linkError = copy.Link(target)) return linkError;
    unlink(source.c_str());
    return 0;
}

int CreateNewFile(const std::string& target) {
    if (target.empty()) return ENOENT;
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

void SyncToDisk(const std::string& path) { SyncFileAndFolder(path); }

std::string NumberedName(const std::string& firstPath, unsigned long number) {
    if (number == 0) return firstPath;
    const auto slash = firstPath.find_last_of('/');
    const auto dot = firstPath.find_last_of('.');
    // The dot must lie in the file name and not start it: "/o.d/talk" with 2 becomes "/o.d/talk2",
    // and "/o/.talk" becomes "/o/.talk2".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    if (!hasExtension) return firstPath + std::to_string(number);
    return firstPath.substr(0, dot) + std::to_string(number) + firstPath.substr(dot);
}

NumberedMove MoveToFreeName(const std::string& source, const std::string& firstPath, unsigned long names,
                            const NumberedMoveFailure& onFailure) {
    if (source.empty() || firstPath.empty()) return {{}, ENOENT};
    int error = EEXIST;
    // Tells whether to try the next name. The callback runs before the test, so it hears of a
    // taken name too, though its answer then changes nothing.
    auto goOn = [&](const std::string& name, int e) {
        error = e;
        const bool asked = onFailure && onFailure(name, e);
        return e == EEXIST || asked;
    };
    unsigned long number = 0;
    for (; number < names; ++number) {
        const std::string target = NumberedName(firstPath, number);
        error = RenameNoReplace(source, target);
        if (error == 0) {
            SyncFileAndFolder(target);
            return {target, 0};
        }
        // Leaves number where it is and does not tell the callback: the copy below starts with
        // this same name, and the earlier ones have already been reported.
        if (error == EXDEV) break;
        if (!goOn(target, error)) return {{}, error};
    }
    // Without the break the names ran out: error is that of the last one tried, or the initial
    // EEXIST when names is 0.
    if (error != EXDEV) return {{}, error};
    // Another file system: one copy, then the first name it can take.
    for (; number < names && NameTaken(NumberedName(firstPath, number)); ++number)
        if (onFailure) onFailure(NumberedName(firstPath, number), EEXIST);
    if (number == names) return {{}, EEXIST};
    CopyWithoutName copy;
    // Make uses the name only for its folder, which all numbered names share, and for a temporary
    // name, so this one copy can still be linked to a later number.
    if (int copyError = copy.Make(source, NumberedName(firstPath, number))) return {{}, copyError};
    for (; number < names; ++number) {
        const std::string target = NumberedName(firstPath, number);
        // A name taken since the NameTaken check gives EEXIST here, and the loop offers the same
        // copy the next number.
        error = copy.Link(target);
        if (error == 0) {
            unlink(source.c_str());
            return {target, 0};
        }
        if (!goOn(target, error)) return {{}, error};
    }
    return {{}, error};
}
