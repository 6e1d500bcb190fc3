#include "platform/window/Taskbar.h"

#include "platform/x11/XcbSession.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

namespace platform {
namespace {

std::mutex g_hiddenMutex;
std::set<HWND> g_hidden;   // panels this process unmapped
bool g_exitHookInstalled = false;

bool IsDock(const xcb::Session& x, xcb_window_t window, xcb_atom_t typeAtom, xcb_atom_t dockAtom) {
    const auto types = x.Property32(window, typeAtom, XCB_ATOM_ATOM);
    return std::find(types.begin(), types.end(), dockAtom) != types.end();
}

// Every dock window, visible or not: top-level windows, clients inside the window manager's
// frames, and the window manager's client list.
std::vector<xcb_window_t> AllDocks(const xcb::Session& x) {
    const xcb_atom_t typeAtom = x.Atom("_NET_WM_WINDOW_TYPE", true);
    const xcb_atom_t dockAtom = x.Atom("_NET_WM_WINDOW_TYPE_DOCK", true);
    if (typeAtom == XCB_ATOM_NONE || dockAtom == XCB_ATOM_NONE) return {};

    std::set<xcb_window_t> candidates;
    for (xcb_window_t top : x.Children(x.Root())) {
        candidates.insert(top);
        for (xcb_window_t inner : x.Children(top)) candidates.insert(inner);
    }
    if (xcb_atom_t clientList = x.Atom("_NET_CLIENT_LIST", true); clientList != XCB_ATOM_NONE)
        for (std::uint32_t w : x.Property32(x.Root(), clientList, XCB_ATOM_WINDOW)) candidates.insert(w);

    std::vector<xcb_window_t> docks;
    for (xcb_window_t w : candidates)
        if (IsDock(x, w, typeAtom, dockAtom)) docks.push_back(w);
    return docks;
}

void ShowHiddenAtExit() { ShowTaskbar(true); }

}   // namespace

std::vector<HWND> FindTaskbarWindows() {
    xcb::Session x;
    if (!x.Ok()) return {};
    std::vector<HWND> visible;
    for (xcb_window_t w : AllDocks(x)) {
        std::uint8_t state = 0;
        if (x.MapState(w, state) && state != XCB_MAP_STATE_UNMAPPED) visible.push_back(w);
    }
    return visible;
}

bool ShowTaskbar(bool show) {
    xcb::Session x;
    if (!x.Ok()) return false;
    std::lock_guard lock(g_hiddenMutex);
    bool changed = false;
    if (show) {
        for (HWND w : g_hidden) {
            std::uint8_t state = 0;
            if (x.MapState(w, state) && state == XCB_MAP_STATE_UNMAPPED &&
                x.Check(xcb_map_window_checked(x.Connection(), w)))
                changed = true;
        }
        g_hidden.clear();
    } else {
        for (xcb_window_t w : AllDocks(x)) {
            std::uint8_t state = 0;
            if (!x.MapState(w, state) || state == XCB_MAP_STATE_UNMAPPED) continue;
            if (!x.Check(xcb_unmap_window_checked(x.Connection(), w))) continue;
            // A managed window is withdrawn by the synthetic unmap the ICCCM asks for.
            xcb_unmap_notify_event_t notify{};
            notify.response_type = XCB_UNMAP_NOTIFY;
            notify.event = x.Root();
            notify.window = w;
            xcb_send_event(x.Connection(), 0, x.Root(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&notify));
            g_hidden.insert(w);
            changed = true;
        }
        if (changed && !g_exitHookInstalled) {
            g_exitHookInstalled = true;
            std::atexit(ShowHiddenAtExit);
        }
    }
    x.Sync();
    return changed;
}

std::vector<HWND> HiddenTaskbarWindows() {
    std::lock_guard lock(g_hiddenMutex);
    return {g_hidden.begin(), g_hidden.end()};
}

}   // namespace platform
