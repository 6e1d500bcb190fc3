#pragma once
// The calling thread's X connection (XConnection.h) spoken in xcb, with the few helpers the
// taskbar, the window hosting and the show window need. Failed checked requests come back to
// the caller; an unchecked one's error is recorded for the connection, never fatal.
// Not thread-safe itself: a session belongs to one call on one thread.

#include "platform/x11/XConnection.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform::xcb {

class Session {
public:
    Session() : m_connection(x11::ThreadXcb()) {
        if (!m_connection || xcb_connection_has_error(m_connection)) {
            m_connection = nullptr;
            return;
        }
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        if (it.rem) m_screen = it.data;
        if (m_screen) m_root = m_screen->root;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Ok() const { return m_connection && m_root; }
    xcb_connection_t* Connection() const { return m_connection; }
    xcb_window_t Root() const { return m_root; }
    const xcb_screen_t* Screen() const { return m_screen; }

    xcb_atom_t Atom(std::string_view name, bool onlyIfExists = false) const {
        auto cookie = xcb_intern_atom(m_connection, onlyIfExists, static_cast<std::uint16_t>(name.size()), name.data());
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
        xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // A property of 32-bit items (ATOM, WINDOW, CARDINAL lists). Empty when absent.
    std::vector<std::uint32_t> Property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
        std::vector<std::uint32_t> values;
        auto cookie = xcb_get_property(m_connection, 0, window, property, type, 0, 4096);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr);
        if (reply && reply->format == 32) {
            const int n = xcb_get_property_value_length(reply) / 4;
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + n);
        }
        std::free(reply);
        return values;
    }

    std::vector<xcb_window_t> Children(xcb_window_t window) const {
        std::vector<xcb_window_t> children;
        xcb_query_tree_reply_t* reply =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (reply) {
            const xcb_window_t* list = xcb_query_tree_children(reply);
            children.assign(list, list + xcb_query_tree_children_length(reply));
        }
        std::free(reply);
        return children;
    }

    // Map state of a window; false when it does not exist.
    bool MapState(xcb_window_t window, std::uint8_t& state) const {
        auto* reply =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        if (!reply) return false;
        state = reply->map_state;
        std::free(reply);
        return true;
    }

    // Runs a checked request: true when the server accepted it.
    bool Check(xcb_void_cookie_t cookie) const {
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        if (!error) return true;
        std::free(error);
        return false;
    }

    // Waits until the server has processed everything sent so far on this connection.
    void Sync() const {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t* m_connection = nullptr;
    const xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_root = 0;
};

}   // namespace platform::xcb
