#pragma once
// A small tmpfs mounted over a folder for the life of the object, to fill a disk for real.
// The mount goes into a mount namespace of this process's own when one can be had (so no
// other process sees it and it goes with the process whatever happens), else into the
// machine's, and is taken off again by the destructor. Needs root (or CAP_SYS_ADMIN).
//
// Thread-safety: make it while the process has one thread only (a namespace of its own cannot
// be had otherwise).

#include <cstddef>
#include <filesystem>
#include <string>

namespace testsupport {

class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& folder, std::size_t bytes);   // creates the folder
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }   // why not, when not

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    std::string m_why;
};

}   // namespace testsupport
