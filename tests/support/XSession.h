#pragma once
// The tests' own X client: every X connection a test opens comes from here. An xcb session acts
// as another program would (a desktop panel, a stand-in show window, a host that takes a window
// in) and reads what the program did to windows: map state, parent, geometry, properties, the
// pixels of the screen. Tests that draw with Xlib (cursors, override-redirect scenes) take an
// XlibDisplay. Each object is one connection, for one thread.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace testsupport {

// A window as the screen shows it.
struct ScreenWindow {
    std::uint32_t id = 0;
    int x = 0, y = 0, width = 0, height = 0;   // on the screen
    bool viewable = false;
};

class XSession {
public:
    XSession();   // on $DISPLAY
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Ok() const { return m_connection && m_root; }
    xcb_connection_t* Connection() const { return m_connection; }
    xcb_window_t Root() const { return m_root; }
    // Waits until the server has processed this client's requests.
    void Sync();

    // A window manager has announced itself on the root window.
    bool HasWindowManager();
    // Waits until the window manager maps new windows: right after its start it may drop a map
    // request, and a window would then never appear. Maps a probe window (again) until it shows.
    bool WaitForWindowManager();

    // ---- windows of the test's own ----
    // A top-level window of type _NET_WM_WINDOW_TYPE_DOCK (a panel), mapped.
    xcb_window_t CreatePanel(int x, int y, int width, int height);
    // A top-level window with a WM_CLASS, filled with one colour (0xRRGGBB), mapped.
    xcb_window_t CreateColouredWindow(const std::string& wmClass, std::uint32_t rgb, int width, int height);
    void Destroy(xcb_window_t window);
    void Unmap(xcb_window_t window);
    void SetWmClass(xcb_window_t window, const std::string& instance, const std::string& wmClass);
    // Takes another client's top-level window in as a child of host at 0,0 and that size: withdrawn
    // first (the window manager lets go of an unmapped window by handing it back to the root;
    // reparenting before then would race that).
    void TakeIn(xcb_window_t host, xcb_window_t child, int width, int height);
    // Unmaps the child and hands it back to the root window.
    void HandBack(xcb_window_t child);
    void Resize(xcb_window_t window, int width, int height);
    void WarpPointer(int x, int y);
    void GrabServer();
    void UngrabServer();

    // ---- what the screen shows ----
    bool IsMapped(xcb_window_t window);   // viewable or mapped
    bool Exists(xcb_window_t window);
    xcb_window_t Parent(xcb_window_t window);   // 0 for none
    // Every window below this one, depth first (none for a window that is gone).
    std::vector<xcb_window_t> Descendants(xcb_window_t window);
    std::string WmClass(xcb_window_t window);   // "instance/class"
    std::string WmName(xcb_window_t window);
    std::vector<std::uint32_t> Property32(xcb_window_t window, const std::string& property);
    std::vector<std::string> AtomNames(const std::vector<std::uint32_t>& atoms);
    std::uint32_t Atom(const std::string& name);
    std::optional<ScreenWindow> Describe(xcb_window_t window);
    // The first window (depth first from the root) whose WM_CLASS instance or class is that name.
    std::optional<ScreenWindow> FindWindowByClass(const std::string& wmClass);
    xcb_window_t FocusedWindow();
    xcb_window_t ActiveWindow();   // _NET_ACTIVE_WINDOW, 0 for none
    // Asks the window manager to activate a window as a user would, by clicking it.
    void Activate(xcb_window_t window);
    // Colour of one screen pixel as 0xRRGGBB (24-bit TrueColor screens).
    bool ScreenPixel(int x, int y, std::uint32_t& rgb);
    // Average colour (0xRRGGBB) of a square of the screen with its top left corner at x, y.
    std::optional<std::uint32_t> AreaColour(int x, int y, int size);

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_root = 0;
};

// An Xlib connection of the test's own (on $DISPLAY, or the display named).
class XlibDisplay {
public:
    explicit XlibDisplay(const char* name = nullptr);
    ~XlibDisplay();
    XlibDisplay(const XlibDisplay&) = delete;
    XlibDisplay& operator=(const XlibDisplay&) = delete;
    bool Ok() const { return m_display != nullptr; }
    Display* Get() const { return m_display; }

private:
    Display* m_display = nullptr;
};

// The pixel (0xRRGGBB) at x, y of the cursor image the server shows now; nullopt where that
// pixel is transparent or outside the image.
std::optional<std::uint32_t> CursorPixel(int x, int y);

// Each colour channel of two 0xRRGGBB values within the tolerance.
bool ColourNear(std::uint32_t a, std::uint32_t b, int tolerance = 40);

}   // namespace testsupport
