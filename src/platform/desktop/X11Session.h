#pragma once
// Velmora embeds and grabs X11 windows, so it and the office it starts are X11 clients even in
// a Wayland session, where they run through the session's XWayland server.
//
// Thread-safety: PreferX11Session changes the process environment: call it at start-up, before
// any thread or Qt exists. X11SessionOverrides may be called from any thread.

#include <string>
#include <utility>
#include <vector>

namespace platform::desktop {

// True when the process runs in a Wayland session (WAYLAND_DISPLAY is set).
bool InWaylandSession();

// The variables that make Qt choose its X11 (xcb) platform and the office its own X11 back end
// rather than their Wayland ones; empty outside a Wayland session.
std::vector<std::pair<std::string, std::string>> X11SessionOverrides();

// Puts X11SessionOverrides into this process's environment (inherited by its children).
void PreferX11Session();

}   // namespace platform::desktop
