#include "platform/office/OfficeProcesses.h"

#include "platform/office/process/OfficeProcess.h"
#include "platform/office/process/ProcFs.h"

#include <algorithm>

namespace platform::office {

std::vector<pid_t> OurOfficeProcessIds() {
    std::lock_guard lock(OfficeProcess::InstancesMutex());
    std::vector<pid_t> pids;
    for (OfficeProcess* process : OfficeProcess::Instances()) {
        auto running = process->RunningPids();
        pids.insert(pids.end(), running.begin(), running.end());
    }
    return pids;
}

bool IsOurOfficeProcess(pid_t pid) {
    auto ours = OurOfficeProcessIds();
    return std::find(ours.begin(), ours.end(), pid) != ours.end();
}

bool IsOfficeEngineRunning() {
    auto ours = OurOfficeProcessIds();
    for (pid_t pid : procfs::AllProcesses()) {
        if (std::find(ours.begin(), ours.end(), pid) != ours.end()) continue;
        if (procfs::IsOwnedByUs(pid) && procfs::ExeBaseName(pid) == "soffice.bin" && procfs::IsAlive(pid)) return true;
    }
    return false;
}

bool EndOurOfficeProcess(pid_t pid) {
    std::lock_guard lock(OfficeProcess::InstancesMutex());
    for (OfficeProcess* process : OfficeProcess::Instances())
        if (process->KillPid(pid)) return true;
    return false;
}

}   // namespace platform::office
