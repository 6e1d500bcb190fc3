#include "support/XSession.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace testsupport {

XSession::XSession() {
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

bool XSession::WaitForWindowManager() {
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

XSession::~XSession() {
    if (m_connection) xcb_disconnect(m_connection);
}

std::uint32_t XSession::Atom(const std::string& name) {
    auto* reply =
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, name.size(), name.c_str()), nullptr);
    std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

void XSession::Sync() {
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

xcb_window_t XSession::CreatePanel(int x, int y, int width, int height) {
    xcb_window_t w = xcb_generate_id(m_connection);
    const std::uint32_t values[] = {m_screen->black_pixel};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, w, m_root, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const std::uint32_t dock = Atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &dock);
    const char name[] = "Test panel";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof(name) - 1,
                        name);
    xcb_map_window(m_connection, w);
    Sync();
    return w;
}

xcb_window_t XSession::CreateColouredWindow(const std::string& wmClass, std::uint32_t rgb, int width, int height) {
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

void XSession::Destroy(xcb_window_t window) {
    xcb_destroy_window(m_connection, window);
    Sync();
}

void XSession::Unmap(xcb_window_t window) {
    xcb_unmap_window(m_connection, window);
    Sync();
}

bool XSession::Exists(xcb_window_t window) {
    auto* reply =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    const bool exists = reply != nullptr;
    std::free(reply);
    return exists;
}

bool XSession::IsMapped(xcb_window_t window) {
    auto* reply =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    const bool mapped = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(reply);
    return mapped;
}

xcb_window_t XSession::Parent(xcb_window_t window) {
    auto* reply = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
    xcb_window_t parent = reply ? reply->parent : 0;
    std::free(reply);
    return parent;
}

std::vector<xcb_window_t> XSession::Descendants(xcb_window_t window) {
    std::vector<xcb_window_t> below;
    auto* reply = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
    if (!reply) return below;
    const xcb_window_t* children = xcb_query_tree_children(reply);
    const std::vector<xcb_window_t> direct(children, children + xcb_query_tree_children_length(reply));
    std::free(reply);
    for (xcb_window_t child : direct) {
        below.push_back(child);
        for (xcb_window_t grandchild : Descendants(child)) below.push_back(grandchild);
    }
    return below;
}

namespace {
std::string PropertyBytes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    auto* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    std::string value;
    if (reply && reply->format == 8)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}
}   // namespace

std::string XSession::WmClass(xcb_window_t window) {
    std::string value = PropertyBytes(m_connection, window, XCB_ATOM_WM_CLASS);
    const auto nul = value.find('\0');
    if (nul == std::string::npos) return value;
    std::string instance = value.substr(0, nul);
    std::string cls = value.substr(nul + 1);
    if (!cls.empty() && cls.back() == '\0') cls.pop_back();
    return instance + "/" + cls;
}

std::string XSession::WmName(xcb_window_t window) {
    std::string name = PropertyBytes(m_connection, window, Atom("_NET_WM_NAME"));
    return name.empty() ? PropertyBytes(m_connection, window, XCB_ATOM_WM_NAME) : name;
}

std::vector<std::uint32_t> XSession::Property32(xcb_window_t window, const std::string& property) {
    std::vector<std::uint32_t> values;
    auto* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

std::vector<std::string> XSession::AtomNames(const std::vector<std::uint32_t>& atoms) {
    std::vector<std::string> names;
    for (std::uint32_t atom : atoms) {
        auto* reply = xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr);
        if (reply) names.emplace_back(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
        std::free(reply);
    }
    return names;
}

bool XSession::ScreenPixel(int x, int y, std::uint32_t& rgb) {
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

void XSession::SetWmClass(xcb_window_t window, const std::string& instance, const std::string& wmClass) {
    const std::string value = instance + '\0' + wmClass + '\0';
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        std::uint32_t(value.size()), value.data());
    Sync();
}

bool XSession::HasWindowManager() { return Ok() && !Property32(m_root, "_NET_SUPPORTING_WM_CHECK").empty(); }

void XSession::TakeIn(xcb_window_t host, xcb_window_t child, int width, int height) {
    xcb_unmap_window(m_connection, child);
    Sync();
    for (int i = 0; i < 500 && Parent(child) != m_root; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    xcb_reparent_window(m_connection, child, host, 0, 0);
    const std::uint32_t geometry[] = {0, 0, std::uint32_t(width), std::uint32_t(height)};
    xcb_configure_window(m_connection, child,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         geometry);
    xcb_map_window(m_connection, child);
    Sync();
}

void XSession::HandBack(xcb_window_t child) {
    xcb_unmap_window(m_connection, child);
    xcb_reparent_window(m_connection, child, m_root, 0, 0);
    Sync();
}

void XSession::Resize(xcb_window_t window, int width, int height) {
    const std::uint32_t size[] = {std::uint32_t(width), std::uint32_t(height)};
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    Sync();
}

void XSession::WarpPointer(int x, int y) {
    xcb_warp_pointer(m_connection, XCB_NONE, m_root, 0, 0, 0, 0, std::int16_t(x), std::int16_t(y));
    Sync();
}

void XSession::GrabServer() {
    xcb_grab_server(m_connection);
    Sync();
}

void XSession::UngrabServer() {
    xcb_ungrab_server(m_connection);
    Sync();
}

std::optional<ScreenWindow> XSession::Describe(xcb_window_t window) {
    auto* geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
    if (!geometry) return std::nullopt;
    ScreenWindow result;
    result.id = window;
    result.width = geometry->width;
    result.height = geometry->height;
    std::free(geometry);
    auto* origin = xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
    if (origin) {
        result.x = origin->dst_x;
        result.y = origin->dst_y;
    }
    std::free(origin);
    auto* attributes =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    result.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return result;
}

namespace {
xcb_window_t FindByClass(XSession& x, xcb_window_t window, const std::string& wanted, int depth) {
    const std::string both = x.WmClass(window);
    const auto slash = both.find('/');
    if (slash != std::string::npos && (both.substr(0, slash) == wanted || both.substr(slash + 1) == wanted))
        return window;
    if (depth > 4) return 0;
    auto* tree = xcb_query_tree_reply(x.Connection(), xcb_query_tree(x.Connection(), window), nullptr);
    if (!tree) return 0;
    xcb_window_t found = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = FindByClass(x, children[i], wanted, depth + 1);
    std::free(tree);
    return found;
}
}   // namespace

std::optional<ScreenWindow> XSession::FindWindowByClass(const std::string& wmClass) {
    if (!Ok()) return std::nullopt;
    const xcb_window_t window = FindByClass(*this, m_root, wmClass, 0);
    if (!window) return std::nullopt;
    return Describe(window);
}

xcb_window_t XSession::FocusedWindow() {
    auto* reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
}

xcb_window_t XSession::ActiveWindow() {
    const auto values = Property32(m_root, "_NET_ACTIVE_WINDOW");
    return values.empty() ? 0 : values[0];
}

void XSession::Activate(xcb_window_t window) {
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = Atom("_NET_ACTIVE_WINDOW");
    request.data.data32[0] = 2;   // from a pager: a user's choice, which no focus rule refuses
    request.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    Sync();
}

std::optional<std::uint32_t> XSession::AreaColour(int x, int y, int size) {
    auto* image = xcb_get_image_reply(m_connection,
                                      xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(x),
                                                    std::int16_t(y), std::uint16_t(size), std::uint16_t(size), ~0u),
                                      nullptr);
    if (!image) return std::nullopt;
    const std::uint8_t* data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    std::uint64_t r = 0, g = 0, b = 0;
    int n = 0;
    for (int i = 0; i + 3 < length; i += 4, ++n) {   // 32 bits per pixel, BGRX
        b += data[i];
        g += data[i + 1];
        r += data[i + 2];
    }
    std::free(image);
    if (n == 0) return std::nullopt;
    return std::uint32_t(((r / n) << 16) | ((g / n) << 8) | (b / n));
}

std::optional<std::uint32_t> CursorPixel(int x, int y) {
    XlibDisplay display;
    if (!display.Ok()) return std::nullopt;
    XFixesCursorImage* image = XFixesGetCursorImage(display.Get());
    if (!image) return std::nullopt;
    std::optional<std::uint32_t> pixel;
    if (x >= 0 && y >= 0 && x < image->width && y < image->height) {
        const unsigned long argb = image->pixels[std::size_t(y) * image->width + std::size_t(x)];
        if ((argb >> 24) != 0) pixel = std::uint32_t(argb & 0xFFFFFF);
    }
    XFree(image);
    return pixel;
}

XlibDisplay::XlibDisplay(const char* name) : m_display(XOpenDisplay(name)) {}

XlibDisplay::~XlibDisplay() {
    if (m_display) XCloseDisplay(m_display);
}

bool ColourNear(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

}   // namespace testsupport
