#include "slideshow/ContainerWindowClass.h"

#include "common/ContainerGlobals.h"
#include "slideshow/PptContainerDlg.h"

#include <optional>

namespace {
std::optional<ContainerWindowClass> g_containerClass;
}

void RegisterContainerClass() {
    // Registering again changes nothing, as a second registration of a class fails harmlessly.
    if (g_containerClass) return;
    ContainerWindowClass windowClass;
    windowClass.name = kContainerWindowClass;
    g_containerClass = windowClass;
}

const ContainerWindowClass* RegisteredContainerClass() { return g_containerClass ? &*g_containerClass : nullptr; }
