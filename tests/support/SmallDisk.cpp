#include "support/SmallDisk.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <cstdio>
#include <sys/mount.h>
#include <sys/stat.h>

namespace testsupport {

namespace {

bool OwnMountNamespace() {
    static const bool own = [] {
        if (unshare(CLONE_NEWNS) != 0) return false;
        // Nothing mounted here may travel back to the machine's namespace.
        return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return own;
}

}   // namespace

SmallDisk::SmallDisk(const std::filesystem::path& folder, std::size_t bytes) : m_folder(folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    OwnMountNamespace();
    // With the folder's own rights (a private folder stays private), not tmpfs's 1777.
    struct stat st {};
    char mode[16] = "1777";
    if (stat(folder.c_str(), &st) == 0) std::snprintf(mode, sizeof mode, "%o", unsigned(st.st_mode & 07777));
    const std::string options = "size=" + std::to_string(bytes) + ",mode=" + mode;
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_why = std::string("mount: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk() {
    if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
}

}   // namespace testsupport
