#include "common/UnattendedRun.h"

#include <atomic>

namespace {
std::atomic<const UnattendedRun*> s_run{nullptr};
}

const UnattendedRun* CurrentUnattendedRun() { return s_run.load(std::memory_order_acquire); }

void InstallUnattendedRun(const UnattendedRun* run) { s_run.store(run, std::memory_order_release); }
