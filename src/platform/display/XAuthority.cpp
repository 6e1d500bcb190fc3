/*
 * Builds the one entry in memory, a family followed by four counted fields, and writes it in a
 * single call to a file that must not exist yet.
 */
#include "platform/display/XAuthority.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::uint16_t kFamilyWild = 0xFFFF;
constexpr char kCookieName[] = "MIT-MAGIC-COOKIE-1";
constexpr std::size_t kCookieBytes = 16;

// Appends a 16-bit length, high byte first, then the bytes: the 18 characters of the cookie name
// follow 00 12.
void Counted(std::string& out, const void* bytes, std::size_t size) {
    out += char((size >> 8) & 0xFF);
    out += char(size & 0xFF);
    out.append(static_cast<const char*>(bytes), size);
}

}   // namespace

std::string WriteXAuthority(const std::string& path) {
    unsigned char cookie[kCookieBytes];
    if (getrandom(cookie, sizeof cookie, 0) != ssize_t(sizeof cookie)) return "no random bytes for a cookie";
    std::string entry;
    entry += char(kFamilyWild >> 8);
    entry += char(kFamilyWild & 0xFF);
    Counted(entry, "", 0);   // any address
    Counted(entry, "", 0);   // any display number
    // The terminating zero is not part of the name.
    Counted(entry, kCookieName, sizeof kCookieName - 1);
    Counted(entry, cookie, sizeof cookie);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return path + ": " + std::strerror(errno);
    const bool written = write(fd, entry.data(), entry.size()) == ssize_t(entry.size());
    // Kept before close and unlink can change errno.
    const int error = errno;
    close(fd);
    if (!written) {
        // A partly written file would make O_EXCL refuse the next attempt at this path.
        unlink(path.c_str());
        return path + ": " + std::strerror(error);
    }
    return {};
}

}   // namespace platform
