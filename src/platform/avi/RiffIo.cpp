#include "platform/avi/RiffIo.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace platform::avi::riff {

int StreamOfChunkId(std::uint32_t id) {
    int d0 = int(id & 0xFF) - '0';
    int d1 = int((id >> 8) & 0xFF) - '0';
    if (d0 < 0 || d0 > 9 || d1 < 0 || d1 > 9) return -1;
    return d0 * 10 + d1;
}

bool ReadAt(int fd, std::uint64_t offset, void* data, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::pread(fd, p, size, off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

bool WriteAt(int fd, std::uint64_t offset, const void* data, std::size_t size) {
    iovec iov{const_cast<void*>(data), size};
    return WriteVectorAt(fd, offset, &iov, 1);
}

bool WriteVectorAt(int fd, std::uint64_t offset, iovec* iov, int count) {
    while (count > 0) {
        if (iov->iov_len == 0) {
            ++iov;
            --count;
            continue;
        }
        ssize_t n = ::pwritev(fd, iov, count < IOV_MAX ? count : IOV_MAX, off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        offset += std::uint64_t(n);
        auto left = std::size_t(n);
        while (count > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0 && left > 0) {
            iov->iov_base = static_cast<std::uint8_t*>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return true;
}

}   // namespace platform::avi::riff
