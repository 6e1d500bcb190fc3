// Test-only stand-in for running the slide show container: it records what the flow handed
// over and returns at once, as a container that was closed straight away. The program built
// with it (velmora_standin) thus ends when the flow reaches the container.

#include "app/VelmoraApp.h"
#include "app/ContainerStandIn.h"

#include <vector>

namespace containerstandin {
std::vector<ContainerArguments> g_runs;
std::function<void()> g_onRun;
}   // namespace containerstandin

void RunContainer(const ContainerArguments& arguments) {
    containerstandin::g_runs.push_back(arguments);
    if (containerstandin::g_onRun) containerstandin::g_onRun();
}
