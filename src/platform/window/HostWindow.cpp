#include "platform/window/HostWindow.h"

#include "platform/x11/XcbSession.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// _MOTIF_WM_HINTS layout: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kMwmHintsFunctions = 1u << 0;
constexpr std::uint32_t kMwmHintsDecorations = 1u << 1;
constexpr std::uint32_t kMwmDecorBorder = 1u << 1;
constexpr std::uint32_t kMwmDecorTitle = 1u << 3;
constexpr std::uint32_t kMwmFuncMove = 1u << 2;

// True while a window manager still holds the window: it sits inside a frame or carries WM_STATE.
bool ManagedByWindowManager(const xcb::Session& x, xcb_window_t window, xcb_atom_t wmState) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(x.Connection(), xcb_query_tree(x.Connection(), window), nullptr);
    if (!tree) return false;
    const bool framed = tree->parent != tree->root;
    std::free(tree);
    if (framed) return true;
    if (wmState == XCB_ATOM_NONE) return false;
    return !x.Property32(window, wmState, wmState).empty();
}

// A window the manager has withdrawn (WM_STATE Withdrawn) but keeps in its frame, now unmapped:
// weston's X window manager does that, and lets go of the window only when it is reparented.
bool WithdrawnInHiddenFrame(const xcb::Session& x, xcb_window_t window, xcb_atom_t wmState) {
    if (wmState == XCB_ATOM_NONE) return false;
    const std::vector<std::uint32_t> state = x.Property32(window, wmState, wmState);
    if (state.empty() || state.front() != 0) return false;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(x.Connection(), xcb_query_tree(x.Connection(), window), nullptr);
    if (!tree) return false;
    const xcb_window_t parent = tree->parent;
    const bool framed = parent != tree->root;
    std::free(tree);
    std::uint8_t frameState = 0;
    return framed && x.MapState(parent, frameState) && frameState == XCB_MAP_STATE_UNMAPPED;
}

xcb_window_t ParentOf(const xcb::Session& x, xcb_window_t window) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(x.Connection(), xcb_query_tree(x.Connection(), window), nullptr);
    if (!tree) return 0;
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    return parent;
}

}   // namespace

bool EmbedWindow(HWND window, HWND host, int x0, int y0, unsigned int timeoutMs) {
    xcb::Session x;
    if (!x.Ok() || !window || !host) return false;
    xcb_connection_t* c = x.Connection();
    const xcb_atom_t wmState = x.Atom("WM_STATE", true);
    std::uint8_t state = 0;
    if (!x.MapState(window, state)) return false;
    bool keptInFrame = false;

    if (ManagedByWindowManager(x, window, wmState)) {
        // Withdraw as the ICCCM asks: unmap, plus a synthetic UnmapNotify to the root.
        if (state != XCB_MAP_STATE_UNMAPPED) xcb_unmap_window(c, window);
        xcb_unmap_notify_event_t notify{};
        notify.response_type = XCB_UNMAP_NOTIFY;
        notify.event = x.Root();
        notify.window = window;
        xcb_send_event(c, 0, x.Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&notify));
        x.Sync();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // A manager that keeps the withdrawn window in a hidden frame is taken at its word once
        // that state has held a moment (another one passes through it on its way to the root).
        auto hiddenSince = std::chrono::steady_clock::time_point::max();
        while (ManagedByWindowManager(x, window, wmState) && std::chrono::steady_clock::now() < deadline) {
            const auto now = std::chrono::steady_clock::now();
            if (!WithdrawnInHiddenFrame(x, window, wmState)) hiddenSince = std::chrono::steady_clock::time_point::max();
            else if (hiddenSince == std::chrono::steady_clock::time_point::max()) hiddenSince = now;
            else if (now - hiddenSince >= std::chrono::milliseconds(200)) {
                keptInFrame = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    auto takeIn = [&] {
        const bool reparented = x.Check(
            xcb_reparent_window_checked(c, window, host, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0)));
        const bool mapped = reparented && x.Check(xcb_map_window_checked(c, window));
        x.Sync();
        return mapped;
    };
    bool mapped = takeIn();
    if (mapped && keptInFrame) {
        // Such a manager forgets the window when it leaves the frame, and in doing so moves it
        // into a window of its own once: it is taken in again from there.
        const auto watchEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        for (int retakes = 0; retakes < 3 && std::chrono::steady_clock::now() < watchEnd;) {
            if (ParentOf(x, window) != host) {
                mapped = takeIn();
                ++retakes;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return mapped;
}

bool SetWindowClassHint(HWND window, std::string_view instanceName, std::string_view className) {
    xcb::Session x;
    if (!x.Ok() || !window) return false;
    std::string value;
    value.append(instanceName).push_back('\0');
    value.append(className).push_back('\0');
    return x.Check(xcb_change_property_checked(x.Connection(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                                               XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(value.size()),
                                               value.data()));
}

bool SetFixedFrameHints(HWND window) {
    xcb::Session x;
    if (!x.Ok() || !window) return false;
    const xcb_atom_t hintsAtom = x.Atom("_MOTIF_WM_HINTS");
    const std::uint32_t hints[5] = {kMwmHintsFunctions | kMwmHintsDecorations, 0, kMwmDecorBorder | kMwmDecorTitle, 0,
                                    0};
    return x.Check(
        xcb_change_property_checked(x.Connection(), XCB_PROP_MODE_REPLACE, window, hintsAtom, hintsAtom, 32, 5, hints));
}

bool SetDialogFrameHints(HWND window) {
    xcb::Session x;
    if (!x.Ok() || !window) return false;
    const xcb_atom_t hintsAtom = x.Atom("_MOTIF_WM_HINTS");
    const std::uint32_t hints[5] = {kMwmHintsFunctions | kMwmHintsDecorations, kMwmFuncMove,
                                    kMwmDecorBorder | kMwmDecorTitle, 0, 0};
    return x.Check(
        xcb_change_property_checked(x.Connection(), XCB_PROP_MODE_REPLACE, window, hintsAtom, hintsAtom, 32, 5, hints));
}

bool ReturnWindowToRoot(HWND window) {
    xcb::Session x;
    if (!x.Ok() || !window) return false;
    const bool unmapped = x.Check(xcb_unmap_window_checked(x.Connection(), window));
    const bool reparented = unmapped && x.Check(xcb_reparent_window_checked(x.Connection(), window, x.Root(), 0, 0));
    x.Sync();
    return reparented;
}

bool RequestRepaint(HWND window) {
    xcb::Session x;
    if (!x.Ok() || !window) return false;
    auto* geometry = xcb_get_geometry_reply(x.Connection(), xcb_get_geometry(x.Connection(), window), nullptr);
    if (!geometry) return false;
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    expose.window = window;
    expose.width = geometry->width;
    expose.height = geometry->height;
    std::free(geometry);
    const bool sent = x.Check(xcb_send_event_checked(x.Connection(), 0, window, XCB_EVENT_MASK_EXPOSURE,
                                                     reinterpret_cast<const char*>(&expose)));
    x.Sync();
    return sent;
}

bool MinimizeWindow(HWND window) {
    xcb::Session x;
    if (!x.Ok() || !window) return false;
    const xcb_atom_t wmCheck = x.Atom("_NET_SUPPORTING_WM_CHECK", true);
    const bool windowManager = wmCheck != XCB_ATOM_NONE && !x.Property32(x.Root(), wmCheck, XCB_ATOM_WINDOW).empty();
    bool sent = false;
    if (windowManager) {
        // ICCCM: WM_CHANGE_STATE with IconicState asks the manager to iconify.
        constexpr std::uint32_t kIconicState = 3;
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = x.Atom("WM_CHANGE_STATE");
        request.data.data32[0] = kIconicState;
        sent = x.Check(xcb_send_event_checked(x.Connection(), 0, x.Root(),
                                              XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                              reinterpret_cast<const char*>(&request)));
    } else {
        sent = x.Check(xcb_unmap_window_checked(x.Connection(), window));
    }
    x.Sync();
    return sent;
}

HWND GetParentWindow(HWND window) {
    xcb::Session x;
    if (!x.Ok() || !window) return 0;
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(x.Connection(), xcb_query_tree(x.Connection(), window), nullptr);
    if (!reply) return 0;
    const HWND parent = reply->parent == reply->root ? 0 : reply->parent;
    std::free(reply);
    return parent;
}

}   // namespace platform
