#pragma once
// The work of one writer in the concurrency tests: as a thread of the test, or as a second
// process (the test binary started again with --hive-writer PREFIX COUNT).

#include <string>

namespace registrytest {

inline constexpr const char* kWriterKey = "Concurrent\\Writers";
inline constexpr const char* kWriterSwitch = "--hive-writer";

// Writes COUNT values "<prefix>-<n>" = n (REG_DWORD) into kWriterKey, each through its own
// key open, and creates the key "<kWriterKey>\<prefix>" and a shared "Common\Deep" on the way.
// Returns 0 when every write reported success.
int WriteValues(const std::string& prefix, int count);

}   // namespace registrytest
