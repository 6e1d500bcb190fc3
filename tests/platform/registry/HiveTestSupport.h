#pragma once
// Test helpers around a real hive file: a private hive per test, and its bytes.
// Not thread-safe: set up on the test's main thread.

#include "support/Process.h"
#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace registrytest {

// VELMORA_REGISTRY pointing at "registry.db" in a fresh temporary folder.
class ScopedHive {
public:
    ScopedHive();
    const std::filesystem::path& File() const { return m_file; }
    const std::filesystem::path& Folder() const { return m_dir.Path(); }

private:
    testsupport::TempDir m_dir;
    std::filesystem::path m_file;
    testsupport::ScopedEnv m_env;
};

void WriteFile(const std::filesystem::path& file, const std::string& bytes);

}   // namespace registrytest
