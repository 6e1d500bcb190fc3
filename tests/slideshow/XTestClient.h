#pragma once
// A test's own X client (xcb): makes windows as another program would (a desktop panel, a stand-in
// show window), and reads what the container did to windows: map state, parent, properties,
// pixels of the screen.

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace slideshowtest {

class XTestClient {
public:
    XTestClient();
    ~XTestClient();
    XTestClient(const XTestClient&) = delete;
    XTestClient& operator=(const XTestClient&) = delete;

    bool Ok() const { return m_connection && m_root; }

    // Waits until the window manager maps new windows: right after its start it may drop a map
    // request, and a window would then never appear. Maps a probe window (again) until it shows.
    bool WaitForWindowManager();
    xcb_window_t Root() const { return m_root; }

    // A top-level window of type _NET_WM_WINDOW_TYPE_DOCK (a panel), mapped.
    xcb_window_t CreatePanel(int x, int y, int width, int height);
    // A top-level window with a WM_CLASS, filled with one colour (0xRRGGBB), mapped.
    xcb_window_t CreateColouredWindow(const std::string& wmClass, std::uint32_t rgb, int width, int height);
    void Destroy(xcb_window_t window);
    void Unmap(xcb_window_t window);

    bool IsMapped(xcb_window_t window);       // viewable or mapped
    bool Exists(xcb_window_t window);
    xcb_window_t Parent(xcb_window_t window); // 0 for none
    std::string WmClass(xcb_window_t window); // "instance/class"
    std::string WmName(xcb_window_t window);
    std::vector<std::uint32_t> Property32(xcb_window_t window, const std::string& property);
    std::vector<std::string> AtomNames(const std::vector<std::uint32_t>& atoms);
    std::uint32_t Atom(const std::string& name);
    // Colour of one screen pixel as 0xRRGGBB (24-bit TrueColor screens).
    bool ScreenPixel(int x, int y, std::uint32_t& rgb);
    // Waits until the server has processed this client's requests.
    void Sync();

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_root = 0;
};

}  // namespace slideshowtest
