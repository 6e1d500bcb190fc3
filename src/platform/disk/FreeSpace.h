#pragma once
// Free space of a file system, as the calling user may use it.
// Thread-safety: any thread.

#include <cstdint>
#include <string>

namespace platform::disk {

// Bytes available to the calling user on the file system that holds path (an existing file or
// folder). False when path does not exist or the file system cannot be asked.
bool FreeBytesAvailable(const std::string& path, std::uint64_t& bytes);

}   // namespace platform::disk
