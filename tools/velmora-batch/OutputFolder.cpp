#include "OutputFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorabatch {

namespace fs = std::filesystem;

namespace {

// Whether a file can be made in the folder: an unnamed one, so that nothing shows or stays.
int ProbeWrite(const fs::path& folder) {
    int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}   // namespace

std::string PrepareOutputFolder(const fs::path& folder) {
    const std::string named = "--output " + folder.string() + ": ";
    std::error_code ec;
    fs::create_directories(folder, ec);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return named + (ec ? ec.message() : std::string(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode)) return named + "not a folder";
    if (const int error = ProbeWrite(folder)) return named + std::strerror(error);
    return {};
}

}   // namespace velmorabatch
