#include "platform/desktop/X11Session.h"

#include <cstdlib>

namespace platform::desktop {

bool InWaylandSession() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland;
}

std::vector<std::pair<std::string, std::string>> X11SessionOverrides() {
    if (!InWaylandSession()) return {};
    return {
        {"QT_QPA_PLATFORM", "xcb"},
        // The office's plain X11 back end; its GTK one would also follow GDK_BACKEND.
        {"SAL_USE_VCLPLUGIN", "gen"},
        {"GDK_BACKEND", "x11"},
    };
}

void PreferX11Session() {
    for (const auto& [name, value] : X11SessionOverrides()) setenv(name.c_str(), value.c_str(), 1);
}

}   // namespace platform::desktop
