#pragma once
// What /proc tells about a process. Every function answers for a process that is gone or not
// readable with an empty value (0, "", false).
// Thread-safety: any thread.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::office::procfs {

std::vector<pid_t> AllProcesses();
std::string ExeBaseName(pid_t pid);   // "soffice.bin"; from /proc/<pid>/exe, else argv[0]
std::vector<std::string> CommandLine(pid_t pid);
std::uint64_t StartTime(pid_t pid);       // clock ticks after boot; tells a reused pid apart
bool IsAlive(pid_t pid);                  // exists and is no zombie
bool IsOwnedByUs(pid_t pid);              // runs under our real user id
std::vector<pid_t> Children(pid_t pid);   // of every thread of the process

}   // namespace platform::office::procfs
