#include "platform/office/x11/ShowWindow.h"

#include "platform/office/OfficeError.h"
#include "platform/x11/XConnection.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform::office {
namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

constexpr char kClassHint[] = "ScreenClass\0ScreenClass";   // instance and class, each NUL-terminated

}   // namespace

ShowWindow::ShowWindow(int width, int height, const std::string& title) {
    // The X connection of the thread that makes the window (the automation server's).
    m_display = x11::ThreadDisplay();
    m_connection = x11::XcbOf(m_display);
    if (!m_connection || xcb_connection_has_error(m_connection)) {
        m_connection = nullptr;
        throw OfficeError("no X display for the slide show window");
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    xcb_screen_t* screen = it.data;
    m_root = screen->root;

    m_window = xcb_generate_id(m_connection);
    std::uint32_t values[] = {screen->black_pixel, 0};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, std::uint16_t(width),
                      std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof kClassHint, kClassHint);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        title.size(), title.data());
    xcb_atom_t utf8 = Atom(m_connection, "UTF8_STRING");
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, Atom(m_connection, "_NET_WM_NAME"), utf8, 8,
                        title.size(), title.data());
    std::uint32_t pid = std::uint32_t(getpid());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, Atom(m_connection, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Announce WM_DELETE_WINDOW and never act on it: without it a window manager's close button
    // would kill our connection, and the office's show with it.
    xcb_atom_t deleteWindow = Atom(m_connection, "WM_DELETE_WINDOW");
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, Atom(m_connection, "WM_PROTOCOLS"),
                        XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    Flush();
}

ShowWindow::~ShowWindow() {
    if (!m_connection) return;
    xcb_destroy_window(m_connection, m_window);
    Flush();
}

void ShowWindow::Flush() {
    // A request on a window that someone else destroyed fails harmlessly: its error is recorded
    // for the connection, never fatal.
    x11::Sync(m_display);
}

void ShowWindow::Show() {
    xcb_map_window(m_connection, m_window);
    Flush();
}

bool ShowWindow::ShowAndWait(int timeoutMs) {
    Show();
    return WaitUntilOnScreen(timeoutMs);
}

bool ShowWindow::WaitUntilOnScreen(int timeoutMs) {
    // With a window manager the map takes a round through it.
    for (int waited = 0;; waited += 10) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_window), nullptr);
        bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable) return true;
        if (waited >= timeoutMs) return false;
        usleep(10000);
    }
}

void ShowWindow::Hide() {
    xcb_unmap_window(m_connection, m_window);
    Flush();
}

bool ShowWindow::Exists() {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_window), nullptr);
    bool exists = reply != nullptr;
    std::free(reply);
    Flush();
    return exists;
}

void ShowWindow::Raise() {
    // Walk up to the child of the root window that holds ours (ours, a window manager's frame
    // around it, or the container's window).
    xcb_window_t window = m_window;
    while (true) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (!tree) break;
        xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == m_root || parent == XCB_WINDOW_NONE) break;
        window = parent;
    }
    std::uint32_t stackMode = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &stackMode);
    Flush();
}

void ShowWindow::Focus() {
    // The office draws and takes keys in a child window of ours (mapped, though perhaps not yet
    // on screen when the window has only just been taken in somewhere).
    xcb_window_t target = m_window;
    for (int depth = 0; depth < 8; ++depth) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, target), nullptr);
        if (!tree) break;
        xcb_window_t* children = xcb_query_tree_children(tree);
        xcb_window_t next = XCB_WINDOW_NONE;
        for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && next == XCB_WINDOW_NONE; --i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) next = children[i];
            std::free(attributes);
        }
        std::free(tree);
        if (next == XCB_WINDOW_NONE) break;
        target = next;
    }
    // Focus can only go to a window on screen: give a window that is on its way a moment.
    for (int waited = 0; waited < 500; waited += 20) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, target), nullptr);
        bool gone = attributes == nullptr;
        bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable || gone) break;
        usleep(20000);
    }
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
    Flush();
}

}   // namespace platform::office
