#include "XTestClient.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace slideshowtest {

XTestClient::XTestClient() {
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (!m_connection || xcb_connection_has_error(m_connection)) {
        if (m_connection) xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (it.rem) {
        m_screen = it.data;
        m_root = m_screen->root;
    }
}

bool XTestClient::WaitForWindowManager() {
    if (!Ok()) return false;
    const xcb_window_t probe = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, probe, m_root, 0, 0, 8, 8, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      m_screen->root_visual, 0, nullptr);
    bool mapped = false;
    for (int attempt = 0; attempt < 60 && !mapped; ++attempt) {
        xcb_map_window(m_connection, probe);
        Sync();
        for (int i = 0; i < 50 && !mapped; ++i) {
            mapped = IsMapped(probe);
            if (!mapped) usleep(20000);
        }
    }
    Destroy(probe);
    return mapped;
}

XTestClient::~XTestClient() {
    if (m_connection) xcb_disconnect(m_connection);
}

std::uint32_t XTestClient::Atom(const std::string& name) {
    auto* reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, name.size(), name.c_str()), nullptr);
    std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

void XTestClient::Sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

xcb_window_t XTestClient::CreatePanel(int x, int y, int width, int height) {
    xcb_window_t w = xcb_generate_id(m_connection);
    const std::uint32_t values[] = {m_screen->black_pixel};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, w, m_root, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const std::uint32_t dock = Atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    const char name[] = "Test panel";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof(name) - 1, name);
    xcb_map_window(m_connection, w);
    Sync();
    return w;
}

xcb_window_t XTestClient::CreateColouredWindow(const std::string& wmClass, std::uint32_t rgb, int width, int height) {
    xcb_window_t w = xcb_generate_id(m_connection);
    const std::uint32_t values[] = {rgb};   // a TrueColor pixel of 24-bit depth is 0xRRGGBB
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL, values);
    std::string classValue = wmClass + '\0' + wmClass + '\0';
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        classValue.size(), classValue.data());
    xcb_map_window(m_connection, w);
    Sync();
    return w;
}

void XTestClient::Destroy(xcb_window_t window) {
    xcb_destroy_window(m_connection, window);
    Sync();
}

void XTestClient::Unmap(xcb_window_t window) {
    xcb_unmap_window(m_connection, window);
    Sync();
}

bool XTestClient::Exists(xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    const bool exists = reply != nullptr;
    std::free(reply);
    return exists;
}

bool XTestClient::IsMapped(xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    const bool mapped = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(reply);
    return mapped;
}

xcb_window_t XTestClient::Parent(xcb_window_t window) {
    auto* reply = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
    xcb_window_t parent = reply ? reply->parent : 0;
    std::free(reply);
    return parent;
}

namespace {
std::string PropertyBytes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    std::string value;
    if (reply && reply->format == 8)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}
}  // namespace

std::string XTestClient::WmClass(xcb_window_t window) {
    std::string value = PropertyBytes(m_connection, window, XCB_ATOM_WM_CLASS);
    const auto nul = value.find('\0');
    if (nul == std::string::npos) return value;
    std::string instance = value.substr(0, nul);
    std::string cls = value.substr(nul + 1);
    if (!cls.empty() && cls.back() == '\0') cls.pop_back();
    return instance + "/" + cls;
}

std::string XTestClient::WmName(xcb_window_t window) {
    std::string name = PropertyBytes(m_connection, window, Atom("_NET_WM_NAME"));
    return name.empty() ? PropertyBytes(m_connection, window, XCB_ATOM_WM_NAME) : name;
}

std::vector<std::uint32_t> XTestClient::Property32(xcb_window_t window, const std::string& property) {
    std::vector<std::uint32_t> values;
    auto* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

std::vector<std::string> XTestClient::AtomNames(const std::vector<std::uint32_t>& atoms) {
    std::vector<std::string> names;
    for (std::uint32_t atom : atoms) {
        auto* reply = xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr);
        if (reply) names.emplace_back(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
        std::free(reply);
    }
    return names;
}

bool XTestClient::ScreenPixel(int x, int y, std::uint32_t& rgb) {
    auto* reply = xcb_get_image_reply(
        m_connection, xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, x, y, 1, 1, ~0u), nullptr);
    if (!reply) return false;
    const std::uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    bool ok = length >= 4;
    if (ok) rgb = static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[1]) << 8 | data[0];
    std::free(reply);
    return ok;
}

}  // namespace slideshowtest
