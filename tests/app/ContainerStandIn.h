#pragma once
// What the test-only container stand-in was run with (main thread only).

#include "app/VelmoraApp.h"

#include <functional>
#include <vector>

namespace containerstandin {
extern std::vector<ContainerArguments> g_runs;
extern std::function<void()> g_onRun;   // called inside each run
}   // namespace containerstandin
