#include "platform/disk/FreeSpace.h"

#include <sys/statvfs.h>

namespace platform::disk {

bool FreeBytesAvailable(const std::string& path, std::uint64_t& bytes) {
    struct statvfs info {};
    if (path.empty() || statvfs(path.c_str(), &info) != 0) return false;
    bytes = std::uint64_t(info.f_bavail) * std::uint64_t(info.f_frsize);
    return true;
}

}   // namespace platform::disk
