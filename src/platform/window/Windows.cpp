#include "platform/window/Windows.h"

#include "platform/x11/XConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace platform {
namespace {

using x11::InternAtom;

constexpr int kWithdrawnState = 0;
constexpr int kIconicState = 3;
// Window managers wrap a client in a frame or two; deeper nesting is not a managed client.
constexpr int kFrameDepth = 3;
// _NET_ACTIVE_WINDOW source indication "pager": window managers obey it without
// focus-stealing checks, as the window system obeys a foreground request of the user's tools.
constexpr long kSourcePager = 2;

struct XFreeDeleter {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

std::vector<Window> ChildrenTopFirst(Display* d, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (!XQueryTree(d, window, &root, &parent, &children, &count)) return result;
    result.assign(children, children + count);
    if (children) XFree(children);
    std::reverse(result.begin(), result.end());   // the server lists bottom first
    return result;
}

// Reads a property of 32-bit items; empty when missing.
std::vector<unsigned long> ReadLongs(Display* d, Window window, Atom property, Atom type, long maxItems = 1024) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> result;
    if (XGetWindowProperty(d, window, property, 0, maxItems, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) result.push_back(static_cast<unsigned long>(items[i]));
    }
    if (data) XFree(data);
    return result;
}

bool ReadBytes(Display* d, Window window, Atom property, Atom type, std::string& text) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(d, window, property, 0, 65536, False, type, &actualType, &format, &count, &after,
                                    &data) == Success &&
                 actualType == type && format == 8;
    if (found) text.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return found;
}

// -1 when the window has no WM_STATE (not a managed client).
int WmState(Display* d, Window window) {
    Atom wmState = InternAtom(d, "WM_STATE");
    auto state = ReadLongs(d, window, wmState, wmState, 2);
    return state.empty() ? -1 : static_cast<int>(state[0]);
}

void FindClients(Display* d, Window window, int depth, std::vector<Window>& clients) {
    if (WmState(d, window) >= 0) {
        clients.push_back(window);
        return;
    }
    if (depth >= kFrameDepth) return;
    for (Window child : ChildrenTopFirst(d, window)) FindClients(d, child, depth + 1, clients);
}

// A child of the root window that no window manager wraps: a window of its own when it could be
// shown (not an override-redirect popup, not input-only).
bool IsUnmanagedTopLevel(Display* d, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window, &attributes)) return false;
    return !attributes.override_redirect && attributes.c_class == InputOutput;
}

std::string Latin1ToUtf8(const std::string& latin1) {
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool HasWindowManager(Display* d) {
    return !ReadLongs(d, DefaultRootWindow(d), InternAtom(d, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1).empty();
}

bool HasNetState(Display* d, Window window, const char* stateName) {
    Atom wanted = InternAtom(d, stateName);
    for (unsigned long atom : ReadLongs(d, window, InternAtom(d, "_NET_WM_STATE"), XA_ATOM))
        if (atom == wanted) return true;
    return false;
}

void RequestActivation(Display* d, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = InternAtom(d, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = kSourcePager;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

bool Exists(Display* d, Window window) {
    XWindowAttributes attributes;
    return window != 0 && XGetWindowAttributes(d, window, &attributes) != 0;
}

}   // namespace

std::vector<HWND> EnumTopLevelWindows() {
    std::vector<HWND> result;
    Display* d = x11::ThreadDisplay();
    if (!d) return result;
    std::unordered_set<HWND> seen;
    auto add = [&](Window w) {
        if (seen.insert(w).second) result.push_back(w);
    };
    for (Window child : ChildrenTopFirst(d, DefaultRootWindow(d))) {
        std::vector<Window> clients;
        FindClients(d, child, 0, clients);
        if (!clients.empty()) {
            for (Window c : clients) add(c);
        } else if (IsUnmanagedTopLevel(d, child)) {
            add(child);
        }
    }
    // Clients the window manager lists that sit deeper than the walk looks.
    for (unsigned long w : ReadLongs(d, DefaultRootWindow(d), InternAtom(d, "_NET_CLIENT_LIST"), XA_WINDOW))
        if (Exists(d, w)) add(w);
    return result;
}

void EnumWindows(const std::function<bool(HWND)>& callback) {
    for (HWND w : EnumTopLevelWindows())
        if (!callback(w)) return;
}

std::vector<HWND> EnumChildWindows(HWND parent) {
    std::vector<HWND> result;
    Display* d = x11::ThreadDisplay();
    if (!d || !parent) return result;
    std::vector<Window> stack = ChildrenTopFirst(d, parent);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        Window w = stack.back();
        stack.pop_back();
        result.push_back(w);
        auto children = ChildrenTopFirst(d, w);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return result;
}

void EnumChildWindows(HWND parent, const std::function<bool(HWND)>& callback) {
    for (HWND w : EnumChildWindows(parent))
        if (!callback(w)) return;
}

HWND FindWindow(std::string_view windowClass, std::optional<std::string_view> title) {
    Display* d = x11::ThreadDisplay();
    if (!d) return 0;
    for (HWND w : EnumTopLevelWindows()) {
        if (!windowClass.empty()) {
            XClassHint hint{};
            if (!XGetClassHint(d, w, &hint)) continue;
            bool match =
                (hint.res_name && windowClass == hint.res_name) || (hint.res_class && windowClass == hint.res_class);
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            if (!match) continue;
        }
        if (title && GetWindowText(w) != *title) continue;
        return w;
    }
    return 0;
}

std::string GetWindowText(HWND window) {
    Display* d = x11::ThreadDisplay();
    if (!d || !window) return {};
    std::string text;
    Atom utf8 = InternAtom(d, "UTF8_STRING");
    if (ReadBytes(d, window, InternAtom(d, "_NET_WM_NAME"), utf8, text)) return text;
    XTextProperty property{};
    if (!XGetWMName(d, window, &property) || !property.value) return {};
    std::unique_ptr<unsigned char, XFreeDeleter> value(property.value);
    std::string raw(reinterpret_cast<const char*>(property.value), property.nitems);
    if (property.encoding == XA_STRING) return Latin1ToUtf8(raw);
    if (property.encoding == utf8) return raw;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(d, &property, &list, &count) >= Success && list) {
        if (count > 0 && list[0]) text = list[0];
        XFreeStringList(list);
    }
    return text;
}

bool SetWindowText(HWND window, std::string_view text) {
    Display* d = x11::ThreadDisplay();
    if (!d || !window) return false;
    Atom utf8 = InternAtom(d, "UTF8_STRING");
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    x11::ErrorTrap trap(d);
    auto bytes = reinterpret_cast<const unsigned char*>(text.data());
    XChangeProperty(d, window, InternAtom(d, "_NET_WM_NAME"), utf8, 8, PropModeReplace, bytes,
                    static_cast<int>(text.size()));
    XChangeProperty(d, window, XA_WM_NAME, ascii ? XA_STRING : utf8, 8, PropModeReplace, bytes,
                    static_cast<int>(text.size()));
    return !trap.Failed();
}

std::string GetClassName(HWND window) {
    Display* d = x11::ThreadDisplay();
    if (!d || !window) return {};
    XClassHint hint{};
    if (!XGetClassHint(d, window, &hint)) return {};
    std::string name = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return name;
}

bool IsWindow(HWND window) {
    Display* d = x11::ThreadDisplay();
    return d && Exists(d, window);
}

bool IsWindowVisible(HWND window) {
    Display* d = x11::ThreadDisplay();
    if (!d || !window) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window, &attributes)) return false;
    // A minimised window is still a shown window; only its frame is off the screen.
    return attributes.map_state != IsUnmapped || WmState(d, window) == kIconicState;
}

bool IsIconic(HWND window) {
    Display* d = x11::ThreadDisplay();
    if (!d || !window) return false;
    return WmState(d, window) == kIconicState || HasNetState(d, window, "_NET_WM_STATE_HIDDEN");
}

bool SetForegroundWindow(HWND window) {
    Display* d = x11::ThreadDisplay();
    if (!d || !Exists(d, window)) return false;
    x11::ErrorTrap trap(d);
    if (HasWindowManager(d)) {
        RequestActivation(d, window);
        XRaiseWindow(d, window);
    } else {
        XRaiseWindow(d, window);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable)
            XSetInputFocus(d, window, RevertToParent, CurrentTime);
    }
    return !trap.Failed();
}

HWND GetForegroundWindow() {
    Display* d = x11::ThreadDisplay();
    if (!d) return 0;
    auto active = ReadLongs(d, DefaultRootWindow(d), InternAtom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW, 1);
    if (!active.empty()) return active[0];
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus > PointerRoot ? focus : 0;
}

bool RestoreWindow(HWND window) {
    Display* d = x11::ThreadDisplay();
    if (!d || !Exists(d, window)) return false;
    x11::ErrorTrap trap(d);
    // Mapping an iconic client asks the window manager to bring it back; activation does the
    // rest for managers that keep the client mapped while minimised.
    XMapWindow(d, window);
    if (HasWindowManager(d)) RequestActivation(d, window);
    return !trap.Failed();
}

bool ShowWindow(HWND window, bool show) {
    Display* d = x11::ThreadDisplay();
    if (!d || !Exists(d, window)) return false;
    x11::ErrorTrap trap(d);
    if (show) {
        XMapWindow(d, window);
    } else if (int state = WmState(d, window); state >= 0 && state != kWithdrawnState) {
        XWithdrawWindow(d, window, DefaultScreen(d));   // a managed window: tell the manager too
    } else {
        XUnmapWindow(d, window);
    }
    return !trap.Failed();
}

unsigned long GetWindowProcessId(HWND window) {
    Display* d = x11::ThreadDisplay();
    if (!d || !window) return 0;
    auto pid = ReadLongs(d, window, InternAtom(d, "_NET_WM_PID"), XA_CARDINAL, 1);
    return pid.empty() ? 0 : pid[0];
}

bool GetClientRectOnScreen(HWND window, RECT& rect) {
    Display* d = x11::ThreadDisplay();
    if (!d || !window) return false;
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(d, window, &root, &x, &y, &width, &height, &border, &depth)) return false;
    int screenX = 0, screenY = 0;
    if (!XTranslateCoordinates(d, window, root, 0, 0, &screenX, &screenY, &child)) return false;
    rect.left = screenX;
    rect.top = screenY;
    rect.right = screenX + static_cast<int>(width);
    rect.bottom = screenY + static_cast<int>(height);
    return true;
}

bool MoveWindow(HWND window, int x, int y, int width, int height) {
    Display* d = x11::ThreadDisplay();
    if (!d || !window) return false;
    x11::ErrorTrap trap(d);
    XMoveResizeWindow(d, window, x, y, static_cast<unsigned int>(std::max(1, width)),
                      static_cast<unsigned int>(std::max(1, height)));
    return !trap.Failed();
}

bool SetParent(HWND window, HWND newParent, int x, int y, bool show) {
    Display* d = x11::ThreadDisplay();
    if (!d || !window) return false;
    x11::ErrorTrap trap(d);
    XReparentWindow(d, window, newParent ? newParent : DefaultRootWindow(d), x, y);
    if (show) XMapWindow(d, window);
    return !trap.Failed();
}

bool GetScreenSize(int& width, int& height) {
    Display* d = x11::ThreadDisplay();
    if (!d) return false;
    width = DisplayWidth(d, DefaultScreen(d));
    height = DisplayHeight(d, DefaultScreen(d));
    return true;
}

}   // namespace platform
