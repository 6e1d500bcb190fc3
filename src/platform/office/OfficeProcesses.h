#pragma once
// The office processes as the container sees them: whether the user already runs an office
// engine, which processes this program's automation server started, and ending one of ours.
// A process of the user's own is never ended: every end is checked against the list of the
// processes we started (same process id and start time, an office program).
//
// Thread-safety: every function may be called from any thread.

#include <sys/types.h>
#include <vector>

namespace platform::office {

// An office engine process (soffice.bin) of this user runs that this program did not start.
bool IsOfficeEngineRunning();

// The office processes (soffice.bin and its launcher oosplash) that this program's automation
// server started and that still run.
std::vector<pid_t> OurOfficeProcessIds();

// True when pid is one of OurOfficeProcessIds().
bool IsOurOfficeProcess(pid_t pid);

// Ends the process at once if it is one of ours; false (and nothing ended) otherwise.
bool EndOurOfficeProcess(pid_t pid);

}   // namespace platform::office
