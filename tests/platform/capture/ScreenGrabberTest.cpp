// The screen grabber against a real X server (a private Xvfb): what is on the screen lands in
// the bitmap bottom-up, off-screen parts stay black, the cursor is drawn where the pointer is;
// given a window, its own contents (another client's child included) land there, not what covers
// it.

#include "platform/capture/RepaintWatch.h"
#include "platform/capture/ScreenGrabber.h"
#include "support/PrivateDisplay.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Bool, ...) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Bgr {
    int b, g, r;
};

Bgr PixelAt(platform::DibSection& bitmap, int x, int y) {
    const std::uint8_t* p = bitmap.TopDownRow(y) + std::size_t(x) * 4;
    return {p[0], p[1], p[2]};
}

bool Near(Bgr a, Bgr b, int tolerance = 8) {
    return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.r - b.r) <= tolerance;
}

constexpr Bgr kRed{0, 0, 255}, kBlue{255, 0, 0}, kGreen{0, 255, 0}, kBlack{0, 0, 0};

// Plain X windows placed exactly (override-redirect: the window manager leaves them alone).
class Scene {
public:
    Scene() : m_connection(), m_display(m_connection.Get()) {}
    ~Scene() {
        if (!m_display) return;
        for (Window w : m_windows) XDestroyWindow(m_display, w);
        if (m_cursor) XFreeCursor(m_display, m_cursor);
        XSync(m_display, False);
    }
    bool Ok() const { return m_display != nullptr; }
    Display* display() const { return m_display; }

    Window Add(int x, int y, int width, int height, unsigned long rgb) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = rgb;
        Window w =
            XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, unsigned(width), unsigned(height), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(m_display, w);
        XSync(m_display, False);
        m_windows.push_back(w);
        return w;
    }

    // A 16x16 cursor: green where the mask is set (the left leftColumns columns), clear elsewhere.
    void SetGreenCursor(Window w, int leftColumns) {
        char bits[32], mask[32];
        for (int row = 0; row < 16; ++row) {
            std::uint16_t m = 0;
            for (int c = 0; c < leftColumns; ++c) m |= std::uint16_t(1u << c);
            bits[row * 2] = char(0xff);
            bits[row * 2 + 1] = char(0xff);
            mask[row * 2] = char(m & 0xff);
            mask[row * 2 + 1] = char(m >> 8);
        }
        Window root = DefaultRootWindow(m_display);
        Pixmap source = XCreateBitmapFromData(m_display, root, bits, 16, 16);
        Pixmap shape = XCreateBitmapFromData(m_display, root, mask, 16, 16);
        XColor green{}, black{};
        green.green = 0xffff;
        green.flags = black.flags = DoRed | DoGreen | DoBlue;
        m_cursor = XCreatePixmapCursor(m_display, source, shape, &green, &black, 8, 8);
        XFreePixmap(m_display, source);
        XFreePixmap(m_display, shape);
        XDefineCursor(m_display, w, m_cursor);
        XSync(m_display, False);
    }

    // A 16x16 cursor of one premultiplied ARGB value.
    void SetArgbCursor(Window w, std::uint32_t argb) {
        Window root = DefaultRootWindow(m_display);
        Pixmap pixmap = XCreatePixmap(m_display, root, 16, 16, 32);
        std::vector<std::uint32_t> pixels(16 * 16, argb);
        XImage* image =
            XCreateImage(m_display, nullptr, 32, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()), 16, 16, 32, 64);
        GC gc = XCreateGC(m_display, pixmap, 0, nullptr);
        XPutImage(m_display, pixmap, gc, image, 0, 0, 0, 0, 16, 16);
        image->data = nullptr;
        XDestroyImage(image);
        XFreeGC(m_display, gc);
        XRenderPictFormat* format = XRenderFindStandardFormat(m_display, PictStandardARGB32);
        Picture picture = XRenderCreatePicture(m_display, pixmap, format, 0, nullptr);
        m_cursor = XRenderCreateCursor(m_display, picture, 0, 0);
        XRenderFreePicture(m_display, picture);
        XFreePixmap(m_display, pixmap);
        XDefineCursor(m_display, w, m_cursor);
        XSync(m_display, False);
    }

    void MovePointer(int x, int y) {
        XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, x, y);
        XSync(m_display, False);
    }

private:
    testsupport::XlibDisplay m_connection;
    Display* m_display;
    std::vector<Window> m_windows;
    Cursor m_cursor = 0;
};

// The cursor the server shows changes a moment after the pointer moved into a window: grab
// until the cursor's colour shows (or give up after a generous time).
bool DrawUntil(platform::ScreenGrabber& grabber, platform::DibSection& bitmap, platform::HWND window, int x, int y,
               Bgr colour) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (grabber.Grab(bitmap) && grabber.DrawCursor(bitmap, window) && Near(PixelAt(bitmap, x, y), colour))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class ScreenGrabberTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scene.Ok()); }
    Scene m_scene;
};

TEST_F(ScreenGrabberTest, CopiesTheRectangleBottomUp) {
    m_scene.Add(100, 80, 64, 24, 0xff0000);    // top half red
    m_scene.Add(100, 104, 64, 24, 0x0000ff);   // bottom half blue
    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open({100, 80, 164, 128}));
    EXPECT_TRUE(grabber.UsesSharedMemory());
    platform::DibSection bitmap;
    ASSERT_TRUE(bitmap.Create(64, 48));
    ASSERT_TRUE(grabber.Grab(bitmap));
    EXPECT_TRUE(Near(PixelAt(bitmap, 0, 0), kRed));
    EXPECT_TRUE(Near(PixelAt(bitmap, 63, 23), kRed));
    EXPECT_TRUE(Near(PixelAt(bitmap, 0, 24), kBlue));
    EXPECT_TRUE(Near(PixelAt(bitmap, 63, 47), kBlue));
    // The first row in memory is the bottom row of the picture.
    const std::uint8_t* first = bitmap.Bits();
    EXPECT_TRUE(Near({first[0], first[1], first[2]}, kBlue));
}

TEST_F(ScreenGrabberTest, RefusesABitmapOfAnotherSize) {
    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open({0, 0, 64, 48}));
    platform::DibSection bitmap;
    ASSERT_TRUE(bitmap.Create(32, 48));
    EXPECT_FALSE(grabber.Grab(bitmap));
    EXPECT_FALSE(grabber.Open({10, 10, 10, 20}));   // empty rectangle
}

TEST_F(ScreenGrabberTest, RectanglePartlyOffScreenKeepsTheRestBlack) {
    int width = 0, height = 0;
    {
        Display* d = m_scene.display();
        width = DisplayWidth(d, DefaultScreen(d));
        height = DisplayHeight(d, DefaultScreen(d));
    }
    m_scene.Add(0, 0, 32, 32, 0x00ff00);
    m_scene.Add(width - 32, height - 32, 32, 32, 0xff0000);

    struct Case {
        platform::RECT rect;
        int onX, onY;     // a pixel inside the coloured window
        int offX, offY;   // a pixel off the screen
        Bgr colour;
    };
    const Case cases[] = {
        {{-16, -16, 48, 48}, 20, 20, 4, 4, kGreen},                                 // above and left
        {{width - 16, height - 16, width + 48, height + 48}, 8, 8, 40, 40, kRed},   // below and right
        {{width - 48, -8, width + 16, 56}, 40, 8, 60, 4, kBlack},                   // right edge, top
    };
    for (const Case& c : cases) {
        platform::ScreenGrabber grabber;
        ASSERT_TRUE(grabber.Open(c.rect));
        platform::DibSection bitmap;
        ASSERT_TRUE(bitmap.Create(c.rect.Width(), c.rect.Height()));
        std::memset(bitmap.Bits(), 0x7f, bitmap.Stride() * std::size_t(bitmap.Height()));
        ASSERT_TRUE(grabber.Grab(bitmap));
        if (c.colour.r || c.colour.g || c.colour.b) {
            EXPECT_TRUE(Near(PixelAt(bitmap, c.onX, c.onY), c.colour));
        }
        EXPECT_TRUE(Near(PixelAt(bitmap, c.offX, c.offY), kBlack, 0));
    }

    // Wholly off the screen: a black picture, no failure.
    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open({width + 100, 0, width + 164, 48}));
    platform::DibSection bitmap;
    ASSERT_TRUE(bitmap.Create(64, 48));
    std::memset(bitmap.Bits(), 0x7f, bitmap.Stride() * 48);
    EXPECT_TRUE(grabber.Grab(bitmap));
    EXPECT_TRUE(Near(PixelAt(bitmap, 10, 10), kBlack, 0));
}

TEST_F(ScreenGrabberTest, DrawsTheCursorAtThePointerInClientCoordinates) {
    Window red = m_scene.Add(300, 200, 100, 100, 0xff0000);
    m_scene.SetGreenCursor(red, 8);   // left half of the 16x16 cursor is opaque green
    // The grabbed rectangle starts 20 px left of and above the window.
    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open({280, 180, 440, 340}));
    ASSERT_TRUE(grabber.HasCursorImage());
    platform::DibSection bitmap;
    ASSERT_TRUE(bitmap.Create(160, 160));
    m_scene.MovePointer(350, 250);   // window client (50, 50), rectangle (70, 70)

    // In the window's client coordinates, the hot spot (8, 8) not subtracted.
    ASSERT_TRUE(DrawUntil(grabber, bitmap, red, 52, 52, kGreen));
    EXPECT_TRUE(Near(PixelAt(bitmap, 50, 50), kGreen));
    EXPECT_TRUE(Near(PixelAt(bitmap, 57, 65), kGreen));
    EXPECT_TRUE(Near(PixelAt(bitmap, 60, 52), kRed));   // transparent half of the cursor
    EXPECT_TRUE(Near(PixelAt(bitmap, 49, 52), kRed));
    EXPECT_TRUE(Near(PixelAt(bitmap, 70, 70), kRed));

    // Without a window (or with one that is gone): relative to the rectangle.
    ASSERT_TRUE(grabber.Grab(bitmap));
    ASSERT_TRUE(grabber.DrawCursor(bitmap, 0));
    EXPECT_TRUE(Near(PixelAt(bitmap, 72, 72), kGreen));
    EXPECT_TRUE(Near(PixelAt(bitmap, 52, 52), kRed));
    ASSERT_TRUE(grabber.Grab(bitmap));
    ASSERT_TRUE(grabber.DrawCursor(bitmap, 0x7ffffff0));
    EXPECT_TRUE(Near(PixelAt(bitmap, 72, 72), kGreen));

    // Grabbing alone leaves the cursor out.
    ASSERT_TRUE(grabber.Grab(bitmap));
    EXPECT_TRUE(Near(PixelAt(bitmap, 72, 72), kRed));
}

TEST_F(ScreenGrabberTest, CursorAtTheEdgeIsClipped) {
    Window red = m_scene.Add(500, 500, 64, 64, 0xff0000);
    m_scene.SetGreenCursor(red, 16);
    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open({500, 500, 564, 564}));
    platform::DibSection bitmap;
    ASSERT_TRUE(bitmap.Create(64, 64));
    m_scene.MovePointer(560, 561);   // the cursor hangs over the right and bottom edges
    ASSERT_TRUE(DrawUntil(grabber, bitmap, red, 62, 62, kGreen));
    EXPECT_TRUE(Near(PixelAt(bitmap, 63, 63), kGreen));
    EXPECT_TRUE(Near(PixelAt(bitmap, 59, 63), kRed));
}

TEST_F(ScreenGrabberTest, BlendsAPremultipliedCursor) {
    Window red = m_scene.Add(700, 100, 64, 64, 0xff0000);
    m_scene.SetArgbCursor(red, 0x80808080);   // half-transparent white, premultiplied
    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open({700, 100, 764, 164}));
    platform::DibSection bitmap;
    ASSERT_TRUE(bitmap.Create(64, 64));
    m_scene.MovePointer(710, 110);
    // red (255, 0, 0) under 50 % white: source + destination * (1 - alpha)
    const Bgr blended{128, 128, 255};
    ASSERT_TRUE(DrawUntil(grabber, bitmap, red, 15, 15, blended));
    EXPECT_TRUE(Near(PixelAt(bitmap, 10, 10), blended, 2));
    EXPECT_TRUE(Near(PixelAt(bitmap, 25, 25), blended, 2));
    EXPECT_TRUE(Near(PixelAt(bitmap, 26, 26), kRed, 0));
}

// A server without MIT-SHM: the grabber still copies the screen.
bool SamePicture(platform::DibSection& a, platform::DibSection& b) {
    return std::memcmp(a.Bits(), b.Bits(), a.Stride() * std::size_t(a.Height())) == 0;
}

void Recolour(Display* display, Window window, unsigned long rgb) {
    XSetWindowBackground(display, window, rgb);
    XClearWindow(display, window);
    XSync(display, False);
}

// One pass of a loop that grabs only when the grabber says something changed, beside one that
// grabs on every pass: both must hold the same picture.
void ExpectSamePass(platform::ScreenGrabber& grabber, platform::DibSection& kept, platform::DibSection& fresh,
                    bool cursor, Window window, bool expectChange, const char* what) {
    const bool screen = grabber.ScreenChanged();
    const bool moved = cursor && grabber.CursorChanged(window);
    EXPECT_EQ(screen || moved, expectChange) << what;
    if (screen || moved) {
        ASSERT_TRUE(grabber.Grab(kept));
        if (cursor) {
            ASSERT_TRUE(grabber.DrawCursor(kept, window));
        }
    }
    ASSERT_TRUE(grabber.Grab(fresh));
    if (cursor) {
        ASSERT_TRUE(grabber.DrawCursor(fresh, window));
    }
    EXPECT_TRUE(SamePicture(kept, fresh)) << what;
}

TEST_F(ScreenGrabberTest, DamageTellsWhenTheRectangleChanged) {
    Window inside = m_scene.Add(100, 80, 64, 48, 0xff0000);
    Window outside = m_scene.Add(400, 300, 32, 32, 0x0000ff);
    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open({100, 80, 164, 128}));
    platform::DibSection kept, fresh;
    ASSERT_TRUE(kept.Create(64, 48));
    ASSERT_TRUE(fresh.Create(64, 48));
    Display* display = m_scene.display();

    ExpectSamePass(grabber, kept, fresh, false, 0, true, "the first pass grabs");
    ExpectSamePass(grabber, kept, fresh, false, 0, false, "a still screen");
    Recolour(display, outside, 0x00ff00);
    ExpectSamePass(grabber, kept, fresh, false, 0, false, "drawing elsewhere on the screen");
    Recolour(display, inside, 0x00ff00);
    ExpectSamePass(grabber, kept, fresh, false, 0, true, "drawing inside the rectangle");
    EXPECT_TRUE(Near(PixelAt(kept, 10, 10), kGreen));
    ExpectSamePass(grabber, kept, fresh, false, 0, false, "still again");
    for (int i = 0; i < 6; ++i) {
        const bool change = i % 2 == 0;
        if (change) Recolour(display, inside, i % 4 ? 0x0000ff : 0xff0000);
        ExpectSamePass(grabber, kept, fresh, false, 0, change, change ? "a change" : "no change");
    }
}

TEST_F(ScreenGrabberTest, AMovedCursorIsAChange) {
    Window red = m_scene.Add(300, 200, 100, 100, 0xff0000);
    m_scene.SetGreenCursor(red, 8);
    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open({280, 180, 440, 340}));
    ASSERT_TRUE(grabber.HasCursorImage());
    platform::DibSection kept, fresh;
    ASSERT_TRUE(kept.Create(160, 160));
    ASSERT_TRUE(fresh.Create(160, 160));
    m_scene.MovePointer(350, 250);
    ASSERT_TRUE(DrawUntil(grabber, kept, red, 52, 52, kGreen));   // the window's cursor is showing
    grabber.ScreenChanged();                                      // what was drawn so far is taken

    ExpectSamePass(grabber, kept, fresh, true, red, false, "pointer and screen still");
    m_scene.MovePointer(360, 270);
    ExpectSamePass(grabber, kept, fresh, true, red, true, "the pointer moved");
    EXPECT_TRUE(Near(PixelAt(kept, 62, 72), kGreen));
    EXPECT_TRUE(Near(PixelAt(kept, 52, 52), kRed));   // no trace where it was
    ExpectSamePass(grabber, kept, fresh, true, red, false, "still again");
}

// ---- a window's own contents ----

constexpr unsigned long kMagentaPixel = 0xff00ff;
constexpr Bgr kMagenta{255, 0, 255}, kYellow{0, 255, 255};
constexpr unsigned long kYellowPixel = 0xffff00;

// A window of another client's inside a window of ours, as the office's show window sits in the
// container: filled by its own client with a GC (its background is black), and filled again when
// the server asks for it (Expose), as a program does.
class OtherClientChild {
public:
    OtherClientChild(Window parent, int x, int y, int width, int height, unsigned long rgb)
        : m_display(m_connection.Get()), m_width(width), m_height(height) {
        if (!m_display) return;
        m_window = XCreateSimpleWindow(m_display, parent, x, y, unsigned(width), unsigned(height), 0, 0, 0);
        XSelectInput(m_display, m_window, ExposureMask);
        XMapWindow(m_display, m_window);
        m_gc = XCreateGC(m_display, m_window, 0, nullptr);
        XSync(m_display, False);
        Fill(rgb);
    }
    ~OtherClientChild() {
        if (!m_display) return;
        XFreeGC(m_display, m_gc);
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }
    bool Ok() const { return m_display && m_window; }
    Window Id() const { return m_window; }
    void Fill(unsigned long rgb) {
        m_rgb = rgb;
        XSetForeground(m_display, m_gc, rgb);
        XFillRectangle(m_display, m_window, m_gc, 0, 0, unsigned(m_width), unsigned(m_height));
        XSync(m_display, False);
    }
    // A window of the same client's in this one (as the office's window for a slide transition).
    void AddChild(unsigned long rgb) {
        m_child = XCreateSimpleWindow(m_display, m_window, 20, 20, unsigned(m_width - 40), unsigned(m_height - 40), 0,
                                      0, rgb);
        XMapWindow(m_display, m_child);
        XSync(m_display, False);
    }
    void RemoveChild() {
        XDestroyWindow(m_display, m_child);
        m_child = 0;
        XSync(m_display, False);
    }
    // Answers the Expose events that have come (a redirect exposes what was covered).
    void Repaint() {
        XSync(m_display, False);
        bool exposed = false;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            exposed = exposed || event.type == Expose;
        }
        if (exposed) Fill(m_rgb);
    }

private:
    testsupport::XlibDisplay m_connection;
    Display* m_display;
    int m_width, m_height;
    Window m_window = 0;
    Window m_child = 0;
    GC m_gc{};
    unsigned long m_rgb = 0;
};

std::size_t PixelsNear(platform::DibSection& bitmap, Bgr colour) {
    std::size_t n = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) n += Near(PixelAt(bitmap, x, y), colour) ? 1 : 0;
    return n;
}

// The container and its show window as the recorder meets them: a red window of ours (240x180
// at 100,80), a blue child of another client's (160x120 at 40,30 in it), and a magenta window
// over both and beyond (200x100 at 180,120 on the screen).
struct CoveredShow {
    static constexpr platform::RECT kRect{100, 80, 340, 260};
    // In the rectangle: a child pixel under the cover, a host pixel under the cover, the child's
    // corners, the host around it.
    static constexpr int kChildUnderCoverX = 100, kChildUnderCoverY = 60;
    static constexpr int kHostUnderCoverX = 220, kHostUnderCoverY = 60;
};

void ExpectTheWindowsOwnPicture(platform::DibSection& bitmap, Bgr child, const char* what) {
    EXPECT_TRUE(Near(PixelAt(bitmap, CoveredShow::kChildUnderCoverX, CoveredShow::kChildUnderCoverY), child)) << what;
    EXPECT_TRUE(Near(PixelAt(bitmap, CoveredShow::kHostUnderCoverX, CoveredShow::kHostUnderCoverY), kRed)) << what;
    EXPECT_TRUE(Near(PixelAt(bitmap, 40, 30), child)) << what;
    EXPECT_TRUE(Near(PixelAt(bitmap, 199, 149), child)) << what;
    EXPECT_TRUE(Near(PixelAt(bitmap, 39, 29), kRed)) << what;
    EXPECT_TRUE(Near(PixelAt(bitmap, 200, 150), kRed)) << what;
    EXPECT_TRUE(Near(PixelAt(bitmap, 239, 179), kRed)) << what;
    EXPECT_EQ(PixelsNear(bitmap, kMagenta), 0u) << what;
    EXPECT_EQ(PixelsNear(bitmap, child), 160u * 120u) << what;
}

TEST_F(ScreenGrabberTest, ReadsTheWindowsOwnContentsNotWhatCoversIt) {
    const Window host = m_scene.Add(100, 80, 240, 180, 0xff0000);
    OtherClientChild show(host, 40, 30, 160, 120, 0x0000ff);
    ASSERT_TRUE(show.Ok());
    const Window cover = m_scene.Add(180, 120, 200, 100, kMagentaPixel);
    platform::DibSection bitmap;
    ASSERT_TRUE(bitmap.Create(240, 180));

    // The screen shows the cover.
    {
        platform::ScreenGrabber screen;
        ASSERT_TRUE(screen.Open(CoveredShow::kRect));
        EXPECT_FALSE(screen.ReadsWindowContents());
        ASSERT_TRUE(screen.Grab(bitmap));
        EXPECT_TRUE(Near(PixelAt(bitmap, CoveredShow::kChildUnderCoverX, CoveredShow::kChildUnderCoverY), kMagenta));
    }

    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open(CoveredShow::kRect, host));
    EXPECT_TRUE(grabber.ReadsWindowContents());
    EXPECT_TRUE(grabber.UsesSharedMemory());
    show.Repaint();
    ASSERT_TRUE(grabber.Grab(bitmap));
    ExpectTheWindowsOwnPicture(bitmap, kBlue, "covered");

    // A cover that comes while the grabber is open is no more seen than one that was there.
    const Window late = m_scene.Add(120, 100, 60, 60, kMagentaPixel);
    ASSERT_TRUE(grabber.Grab(bitmap));
    ExpectTheWindowsOwnPicture(bitmap, kBlue, "covered after the start");
    XUnmapWindow(m_scene.display(), late);
    XSync(m_scene.display(), False);

    // What the child's own client draws comes through, under the cover too.
    show.Fill(kYellowPixel);
    ASSERT_TRUE(grabber.Grab(bitmap));
    ExpectTheWindowsOwnPicture(bitmap, kYellow, "the child drawn again");

    // The window made larger and taken off the screen and back: read as it is now.
    XResizeWindow(m_scene.display(), host, 260, 200);
    XUnmapWindow(m_scene.display(), host);
    XMapRaised(m_scene.display(), host);
    XRaiseWindow(m_scene.display(), cover);
    XSync(m_scene.display(), False);
    show.Repaint();
    show.Fill(0x0000ff);
    ASSERT_TRUE(grabber.Grab(bitmap));
    ExpectTheWindowsOwnPicture(bitmap, kBlue, "resized and mapped again");

    // Closing ends the redirect: the screen is as it was, the cover over the window.
    grabber.Close();
    platform::ScreenGrabber screen;
    ASSERT_TRUE(screen.Open(CoveredShow::kRect));
    ASSERT_TRUE(screen.Grab(bitmap));
    EXPECT_TRUE(Near(PixelAt(bitmap, CoveredShow::kChildUnderCoverX, CoveredShow::kChildUnderCoverY), kMagenta));
    EXPECT_TRUE(Near(PixelAt(bitmap, 10, 10), kRed));
}

// Taking the window off the screen for its redirect must not take the keyboard from it (or from
// the show window in it): keys the user presses during the recording still reach the show.
TEST_F(ScreenGrabberTest, TheWindowKeepsTheKeyboardFocus) {
    const Window host = m_scene.Add(100, 80, 240, 180, 0xff0000);
    OtherClientChild show(host, 40, 30, 160, 120, 0x0000ff);
    ASSERT_TRUE(show.Ok());
    Display* display = m_scene.display();
    for (const Window focused : {host, show.Id()}) {
        XSetInputFocus(display, focused, RevertToParent, CurrentTime);
        XSync(display, False);
        platform::ScreenGrabber grabber;
        ASSERT_TRUE(grabber.Open(CoveredShow::kRect, host));
        ASSERT_TRUE(grabber.ReadsWindowContents());
        Window now = 0;
        int revert = 0;
        XGetInputFocus(display, &now, &revert);
        EXPECT_EQ(now, focused);
    }
}

// What the loop's damage-driven passes see of a window's own contents: the window's drawing (its
// children's included) is a change, drawing over it is none; and a kept picture is always the one
// a grab would give.
TEST_F(ScreenGrabberTest, DamageOfTheWindowsOwnContents) {
    const Window host = m_scene.Add(100, 80, 240, 180, 0xff0000);
    OtherClientChild show(host, 40, 30, 160, 120, 0x0000ff);
    ASSERT_TRUE(show.Ok());
    const Window cover = m_scene.Add(180, 120, 200, 100, kMagentaPixel);
    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open(CoveredShow::kRect, host));
    ASSERT_TRUE(grabber.ReadsWindowContents());
    show.Repaint();
    platform::DibSection kept, fresh;
    ASSERT_TRUE(kept.Create(240, 180));
    ASSERT_TRUE(fresh.Create(240, 180));
    Display* display = m_scene.display();

    enum Change { kNo, kYes, kEither };
    struct Step {
        const char* what;
        std::function<void()> act;
        Change change;
        Bgr child;
    };
    const Step steps[] = {
        {"the first pass grabs", [] {}, kYes, kBlue},
        {"still", [] {}, kNo, kBlue},
        {"the cover drawn again", [&] { Recolour(display, cover, 0xff00fe); }, kNo, kBlue},
        {"the child drawn by its client", [&] { show.Fill(kYellowPixel); }, kYes, kYellow},
        {"still again", [] {}, kNo, kYellow},
        {"the host drawn", [&] { Recolour(display, host, 0xff0000); }, kYes, kYellow},
        // The server may count the uncovered part as drawn: a grab more, the same picture.
        {"the cover taken away",
         [&] {
             XUnmapWindow(display, cover);
             XSync(display, False);
         },
         kEither, kYellow},
        {"the child drawn uncovered", [&] { show.Fill(0x0000ff); }, kYes, kBlue},
        {"the host moved",
         [&] {
             XMoveWindow(display, host, 110, 90);
             XSync(display, False);
         },
         kYes, kBlue},
    };
    for (const Step& step : steps) {
        step.act();
        if (step.change == kEither) {
            if (grabber.ScreenChanged()) {
                ASSERT_TRUE(grabber.Grab(kept));
            }
            ASSERT_TRUE(grabber.Grab(fresh));
            EXPECT_TRUE(SamePicture(kept, fresh)) << step.what;
        } else {
            ExpectSamePass(grabber, kept, fresh, false, 0, step.change == kYes, step.what);
        }
        EXPECT_TRUE(Near(PixelAt(kept, CoveredShow::kChildUnderCoverX, CoveredShow::kChildUnderCoverY), step.child))
            << step.what;
    }
}

// A window inside the show that goes away (the office's own window for a transition, at its end)
// has the show's client repaint what it covered: its white page first, its slide a moment later.
// A grab in between waits for the slide; a page that stays white is taken once the wait is over,
// and without an exposure at once.
TEST_F(ScreenGrabberTest, AGrabAfterAWindowLeftTheShowWaitsForItsRepaint) {
    const Window host = m_scene.Add(100, 80, 240, 180, 0xff0000);
    OtherClientChild show(host, 0, 0, 240, 180, 0x0000ff);   // the show fills the rectangle
    ASSERT_TRUE(show.Ok());
    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open(CoveredShow::kRect, host));
    ASSERT_TRUE(grabber.ReadsWindowContents());
    show.Repaint();
    platform::DibSection bitmap;
    ASSERT_TRUE(bitmap.Create(240, 180));
    constexpr Bgr kWhite{255, 255, 255};
    using Clock = std::chrono::steady_clock;
    const auto grab = [&] {
        const auto started = Clock::now();
        EXPECT_TRUE(grabber.Grab(bitmap));
        return Clock::now() - started;
    };

    show.AddChild(0x00ff00);
    grab();
    EXPECT_TRUE(Near(PixelAt(bitmap, 120, 90), kGreen));

    // The repaint's second half comes 50 ms after its white page.
    show.RemoveChild();
    show.Fill(0xffffff);
    std::thread slide([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        show.Fill(0x0000ff);
    });
    const auto waited = grab();
    slide.join();
    EXPECT_EQ(PixelsNear(bitmap, kBlue), 240u * 180u) << "the slide, not its white page";
    EXPECT_GE(waited, std::chrono::milliseconds(40));

    // A page that stays white is the slide: taken after the wait.
    show.AddChild(0x00ff00);
    show.RemoveChild();
    show.Fill(0xffffff);
    EXPECT_GE(grab(), platform::RepaintWatch::kLongest - std::chrono::milliseconds(100));
    EXPECT_EQ(PixelsNear(bitmap, kWhite), 240u * 180u);
    // Long after any exposure, white is taken at once.
    show.Fill(0x0000ff);
    show.Fill(0xffffff);
    EXPECT_LT(grab(), std::chrono::milliseconds(100));
    EXPECT_EQ(PixelsNear(bitmap, kWhite), 240u * 180u);
}

// The watch's rule, on a clock of its own: for kLongest after an exposure an all-white read is
// read again, anything else is taken; without an exposure everything is taken.
TEST(RepaintWatch, ReadsWhiteAgainOnlyForAWhileAfterAnExposure) {
    using platform::RepaintWatch;
    using namespace std::chrono_literals;
    const RepaintWatch::Clock::time_point t0{std::chrono::hours(1)};
    RepaintWatch watch;
    EXPECT_FALSE(watch.ReadAgain(true, t0)) << "no exposure";
    watch.Exposed(t0);
    struct Read {
        std::chrono::milliseconds at;
        bool white, again;
    };
    const Read reads[] = {{5ms, false, false}, {10ms, true, true},  {20ms, false, false},
                          {300ms, true, true}, {599ms, true, true}, {600ms, true, false}};
    for (const Read& r : reads) EXPECT_EQ(watch.ReadAgain(r.white, t0 + r.at), r.again) << r.at.count() << " ms";
}

// A window that cannot be read for a while (unmapped) gives the screen as it is; a window that is
// gone leaves the grabber on the screen.
TEST_F(ScreenGrabberTest, AWindowThatCannotBeReadGivesTheScreen) {
    m_scene.Add(100, 80, 240, 180, 0x00ff00);   // green, under the host
    const Window host = m_scene.Add(100, 80, 240, 180, 0xff0000);
    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open(CoveredShow::kRect, host));
    ASSERT_TRUE(grabber.ReadsWindowContents());
    platform::DibSection bitmap;
    ASSERT_TRUE(bitmap.Create(240, 180));
    ASSERT_TRUE(grabber.Grab(bitmap));
    EXPECT_TRUE(Near(PixelAt(bitmap, 10, 10), kRed));

    Display* display = m_scene.display();
    XUnmapWindow(display, host);
    XSync(display, False);
    EXPECT_TRUE(grabber.ScreenChanged());
    ASSERT_TRUE(grabber.Grab(bitmap));
    EXPECT_TRUE(Near(PixelAt(bitmap, 10, 10), kGreen));
    EXPECT_TRUE(grabber.ScreenChanged()) << "a screen copy is followed by a grab";

    XMapRaised(display, host);
    XSync(display, False);
    ASSERT_TRUE(grabber.Grab(bitmap));
    EXPECT_TRUE(Near(PixelAt(bitmap, 10, 10), kRed));
    EXPECT_TRUE(grabber.ReadsWindowContents());

    XDestroyWindow(display, host);
    XSync(display, False);
    ASSERT_TRUE(grabber.Grab(bitmap));
    EXPECT_TRUE(Near(PixelAt(bitmap, 10, 10), kGreen));
    EXPECT_FALSE(grabber.ReadsWindowContents());
}

// What the X server offers, and what the grabber then does: MIT-SHM or plain GetImage for the
// copy; with Composite the window's own contents, without it the screen, cover and all.
struct ServerCase {
    const char* name;
    bool sharedMemory;   // the server has MIT-SHM
    bool composite;      // the server has Composite
};

class ScreenGrabberOnServer : public testing::TestWithParam<ServerCase> {};

TEST_P(ScreenGrabberOnServer, CopiesWithWhatTheServerOffers) {
    const ServerCase& c = GetParam();
    // The binary's own display comes back after.
    testsupport::PrivateDisplay server("640x480x24", false, c.sharedMemory, c.composite);
    ASSERT_TRUE(server.Ok());
    Scene scene;
    ASSERT_TRUE(scene.Ok());

    // A rectangle of the screen.
    scene.Add(10, 10, 40, 40, 0x0000ff);
    {
        platform::ScreenGrabber grabber;
        ASSERT_TRUE(grabber.Open({0, 0, 64, 64}));
        EXPECT_EQ(grabber.UsesSharedMemory(), c.sharedMemory);
        platform::DibSection bitmap;
        ASSERT_TRUE(bitmap.Create(64, 64));
        ASSERT_TRUE(grabber.Grab(bitmap));
        EXPECT_TRUE(Near(PixelAt(bitmap, 20, 20), kBlue));
        EXPECT_TRUE(Near(PixelAt(bitmap, 5, 5), kBlack));
    }

    // The container with the show inside, under a cover.
    const Window host = scene.Add(100, 80, 240, 180, 0xff0000);
    OtherClientChild show(host, 40, 30, 160, 120, 0x0000ff);
    ASSERT_TRUE(show.Ok());
    scene.Add(180, 120, 200, 100, kMagentaPixel);
    platform::ScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open(CoveredShow::kRect, host));
    EXPECT_EQ(grabber.UsesSharedMemory(), c.sharedMemory);
    EXPECT_EQ(grabber.ReadsWindowContents(), c.composite);
    show.Repaint();
    platform::DibSection bitmap;
    ASSERT_TRUE(bitmap.Create(240, 180));
    ASSERT_TRUE(grabber.Grab(bitmap));
    if (c.composite) {
        ExpectTheWindowsOwnPicture(bitmap, kBlue, c.name);
    } else {
        EXPECT_TRUE(Near(PixelAt(bitmap, CoveredShow::kChildUnderCoverX, CoveredShow::kChildUnderCoverY), kMagenta));
        EXPECT_TRUE(Near(PixelAt(bitmap, 40, 30), kBlue));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ScreenGrabberOnServer,
                         testing::Values(ServerCase{"WithoutSharedMemory", false, true},
                                         ServerCase{"WithoutComposite", true, false},
                                         ServerCase{"WithoutEither", false, false}),
                         [](const testing::TestParamInfo<ServerCase>& test) { return std::string(test.param.name); });

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay::InstallForAllTests("1280x1024x24", false);
    return RUN_ALL_TESTS();
}
