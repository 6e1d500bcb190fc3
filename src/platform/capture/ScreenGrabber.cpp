#include "platform/capture/ScreenGrabber.h"

#include "platform/capture/CursorOverlay.h"
#include "platform/capture/RepaintWatch.h"
#include "platform/debug/DebugOutput.h"
#include "platform/x11/XConnection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {
namespace {

// One colour channel of a visual: where it sits in a pixel and how many bits it has.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(unsigned long mask) {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        bits = std::popcount(mask);
    }
    std::uint8_t Value(unsigned long pixel) const {
        if (bits == 0) return 0;
        unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
        return bits >= 8 ? std::uint8_t(v >> (bits - 8)) : std::uint8_t(v * 255 / ((1ul << bits) - 1));
    }
};

}   // namespace

struct ScreenGrabber::Impl {
    Display* display = nullptr;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;

    RECT rect;
    int rootWidth = 0;
    int rootHeight = 0;
    // The part of rect that is read, in screen coordinates: on the screen (and in the window).
    int clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;

    // The window whose own contents are read (0: the screen), its place and size on the screen,
    // and the grabber's redirect of it, which ends with the connection.
    Window source = 0;
    bool redirected = false;
    int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    Visual* sourceVisual = nullptr;
    int sourceDepth = 0;

    bool shmAvailable = false;
    bool shmAttached = false;
    XShmSegmentInfo shmInfo{};
    XImage* image = nullptr;   // shared-memory image of the clip's size

    bool xfixes = false;
    int xfixesEventBase = 0;
    CursorOverlay cursor;

    bool damageAvailable = false;
    int damageEventBase = 0;
    Damage damage = 0;
    XserverRegion damagedRegion = 0;
    bool damaged = true;        // a damage report came since the last ScreenChanged
    bool changeForced = true;   // the next ScreenChanged says yes whatever was reported
    RepaintWatch repaint;       // after something in the source was exposed

    bool Clipped() const { return clipWidth != rect.Width() || clipHeight != rect.Height(); }

    // The drawable read, and where the clip lies in it.
    Drawable ReadFrom() const { return source ? source : root; }
    int ReadX() const { return clipX - (source ? sourceX : 0); }
    int ReadY() const { return clipY - (source ? sourceY : 0); }

    void UpdateClip() {
        int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
        int right = std::min(rect.right, rootWidth), bottom = std::min(rect.bottom, rootHeight);
        if (source) {
            // A window is read only where it is on the screen (the server refuses the rest).
            left = std::max(left, sourceX);
            top = std::max(top, sourceY);
            right = std::min(right, sourceX + sourceWidth);
            bottom = std::min(bottom, sourceY + sourceHeight);
        }
        clipX = left;
        clipY = top;
        clipWidth = std::max(0, right - left);
        clipHeight = std::max(0, bottom - top);
    }

    void DestroySharedImage() {
        if (!image) return;
        if (shmAttached) {
            XShmDetach(display, &shmInfo);
            XSync(display, False);
            shmAttached = false;
        }
        if (shmInfo.shmaddr && shmInfo.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shmInfo.shmaddr);
        shmInfo = {};
        image->data = nullptr;   // the segment is not Xlib's to free
        XDestroyImage(image);
        image = nullptr;
    }

    bool CreateSharedImage() {
        DestroySharedImage();
        if (clipWidth <= 0 || clipHeight <= 0) return true;
        image = XShmCreateImage(display, source ? sourceVisual : visual, unsigned(source ? sourceDepth : depth),
                                ZPixmap, nullptr, &shmInfo, unsigned(clipWidth), unsigned(clipHeight));
        if (!image) return false;
        shmInfo.shmid =
            shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(image->height), IPC_CREAT | 0600);
        if (shmInfo.shmid < 0) {
            shmInfo = {};
            DestroySharedImage();
            return false;
        }
        shmInfo.shmaddr = image->data = static_cast<char*>(shmat(shmInfo.shmid, nullptr, 0));
        shmInfo.readOnly = False;
        if (shmInfo.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(shmInfo.shmid, IPC_RMID, nullptr);
            DestroySharedImage();
            return false;
        }
        x11::ErrorTrap trap(display);
        bool attached = XShmAttach(display, &shmInfo);
        const bool failed = trap.Failed();
        // Marked for removal now: the segment goes when both sides have detached, even after a crash.
        shmctl(shmInfo.shmid, IPC_RMID, nullptr);
        shmAttached = attached && !failed;
        // A server on another machine cannot attach our memory: one real grab proves the segment works.
        if (!shmAttached || !XShmGetImage(display, ReadFrom(), image, ReadX(), ReadY(), AllPlanes)) {
            DestroySharedImage();
            return false;
        }
        return true;
    }

    // At Open (opening), a window that cannot be read is given up for the screen. Later it may
    // be unreadable for a moment (unmapped): then the grabs copy the screen until it can be
    // read again, and the shared image is made at the first grab that can read it.
    void PrepareCopy(bool opening = false) {
        UpdateClip();
        changeForced = true;
        if (shmAvailable && CreateSharedImage()) return;
        if (source && !ReadSourceOnce()) {
            if (!opening) return;
            OutputDebugString("ScreenGrabber : the window cannot be read, copying the screen\n");
            UseScreen();
            return;
        }
        if (shmAvailable) {
            OutputDebugString("ScreenGrabber : shared memory refused, using GetImage\n");
            shmAvailable = false;
        }
    }

    // One plain read of the window's part of the rectangle: whether the server gives it.
    bool ReadSourceOnce() {
        if (clipWidth <= 0 || clipHeight <= 0) return true;
        x11::ErrorTrap trap(display);
        XImage* probe =
            XGetImage(display, source, ReadX(), ReadY(), unsigned(clipWidth), unsigned(clipHeight), AllPlanes, ZPixmap);
        if (probe) XDestroyImage(probe);
        return probe && !trap.Failed();
    }

    // Where the window is on the screen and how large; false when it is gone.
    bool LocateSource() {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, source, &attributes)) return false;
        Window child = 0;
        if (!XTranslateCoordinates(display, source, root, 0, 0, &sourceX, &sourceY, &child)) return false;
        sourceWidth = attributes.width;
        sourceHeight = attributes.height;
        sourceVisual = attributes.visual;
        sourceDepth = attributes.depth;
        return true;
    }

    // Windows coming and going anywhere below `parent` are reported (to RepaintWatch).
    void WatchWindowsBelow(Window parent) {
        Window rootReturn = 0, parentReturn = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count)) return;
        for (unsigned int i = 0; i < count; ++i) {
            XSelectInput(display, children[i], SubstructureNotifyMask);
            WatchWindowsBelow(children[i]);
        }
        if (children) XFree(children);
    }

    // The window a structure event tells of (for one of a parent's children, the child).
    static Window Subject(const XEvent& event) {
        switch (event.type) {
        case CreateNotify: return event.xcreatewindow.window;
        case DestroyNotify: return event.xdestroywindow.window;
        case UnmapNotify: return event.xunmap.window;
        case MapNotify: return event.xmap.window;
        case ConfigureNotify: return event.xconfigure.window;
        case ReparentNotify: return event.xreparent.window;
        default: return event.xany.window;
        }
    }

    // Damage reports of what is read: the window's own drawing (its children's included) or the
    // screen's.
    void WatchDamage() {
        if (!damageAvailable) return;
        if (damage) XDamageDestroy(display, damage);
        damage = XDamageCreate(display, ReadFrom(), XDamageReportNonEmpty);
        damaged = true;
    }

    // Reads the window's own contents from now on, if the server lets it. False: the screen.
    bool UseWindow(Window window) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (!XCompositeQueryExtension(display, &eventBase, &errorBase) ||
            !XCompositeQueryVersion(display, &major, &minor) || (major == 0 && minor < 2))
            return false;
        x11::ErrorTrap trap(display);
        source = window;
        XSelectInput(display, source, StructureNotifyMask | SubstructureNotifyMask);
        // Automatic: the server goes on showing the window as before; a window another client
        // redirects already (a compositing manager's, XWayland's) is simply read as it is.
        XCompositeRedirectWindow(display, source, CompositeRedirectAutomatic);
        redirected = !trap.Failed();
        if (!LocateSource() || trap.Failed()) {
            source = 0;
            redirected = false;
            return false;
        }
        // Apart: a window below that goes while it is looked at is no failure of the source.
        x11::ErrorTrap below(display);
        WatchWindowsBelow(source);
        below.Failed();
        return true;
    }

    void UseScreen() {
        if (source) {
            x11::ErrorTrap trap(display);   // the window may be gone
            XSelectInput(display, source, NoEventMask);
            if (redirected) XCompositeUnredirectWindow(display, source, CompositeRedirectAutomatic);
            trap.Failed();
        }
        source = 0;
        redirected = false;
        WatchDamage();
        PrepareCopy(true);
    }

    // Cursor changes and screen size changes, as the server reported them.
    void PumpEvents() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (xfixes && event.type == xfixesEventBase + XFixesCursorNotify) {
                cursor.ImageChanged();
            } else if (damageAvailable && event.type == damageEventBase + XDamageNotify) {
                damaged = true;
            } else if (event.type == ConfigureNotify && event.xconfigure.window == root &&
                       (event.xconfigure.width != rootWidth || event.xconfigure.height != rootHeight)) {
                rootWidth = event.xconfigure.width;
                rootHeight = event.xconfigure.height;
                PrepareCopy();
            } else if (source && event.xany.window != Subject(event)) {
                // A window below the source (its parent told of it).
                if (event.type == CreateNotify) {
                    x11::ErrorTrap trap(display);   // it may be gone already
                    XSelectInput(display, event.xcreatewindow.window, SubstructureNotifyMask);
                    trap.Failed();
                } else if (event.type == UnmapNotify || event.type == DestroyNotify) {
                    repaint.Exposed(RepaintWatch::Clock::now());
                }
            } else if (source && event.xany.window == source) {
                // Moved (the window manager tells of its frame's moves too), resized, remapped.
                if (event.type == DestroyNotify || (event.type == ConfigureNotify && !LocateSource())) UseScreen();
                else if (event.type == ConfigureNotify) PrepareCopy();
                else if (event.type == MapNotify || event.type == UnmapNotify) changeForced = true;
            }
        }
    }

    void CopyInto(const XImage* shot, DibSection& bitmap) const {
        CopyInto(shot, bitmap, clipX, clipY, clipWidth, clipHeight);
    }

    // An shot of the screen part (x, y, width, height) into its place in the bitmap.
    void CopyInto(const XImage* shot, DibSection& bitmap, int partX, int partY, int partWidth, int partHeight) const {
        const int dx = partX - rect.left, dy = partY - rect.top;
        const bool bgrx = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst && shot->red_mask == 0xff0000 &&
                          shot->green_mask == 0xff00 && shot->blue_mask == 0xff;
        if (bgrx && std::endian::native == std::endian::little) {
            const std::size_t rowBytes = std::size_t(partWidth) * 4;
            for (int y = 0; y < partHeight; ++y)
                std::memcpy(bitmap.TopDownRow(dy + y) + std::size_t(dx) * 4,
                            shot->data + std::size_t(y) * std::size_t(shot->bytes_per_line), rowBytes);
            return;
        }
        // Any other pixel layout: slow, but right.
        Channel red(shot->red_mask), green(shot->green_mask), blue(shot->blue_mask);
        XImage* readable = const_cast<XImage*>(shot);
        for (int y = 0; y < partHeight; ++y) {
            std::uint8_t* out = bitmap.TopDownRow(dy + y) + std::size_t(dx) * 4;
            for (int x = 0; x < partWidth; ++x, out += 4) {
                unsigned long pixel = XGetPixel(readable, x, y);
                out[0] = blue.Value(pixel);
                out[1] = green.Value(pixel);
                out[2] = red.Value(pixel);
                out[3] = 0xff;
            }
        }
    }

    // The clip, read into its place in the bitmap. Unreadable: a window that cannot be read now.
    enum class Read { Done, Failed, Unreadable };
    Read ReadInto(DibSection& bitmap) {
        if (shmAvailable && image) {
            if (XShmGetImage(display, ReadFrom(), image, ReadX(), ReadY(), AllPlanes)) {
                CopyInto(image, bitmap);
                return Read::Done;
            }
        } else if (XImage* shot = XGetImage(display, ReadFrom(), ReadX(), ReadY(), unsigned(clipWidth),
                                            unsigned(clipHeight), AllPlanes, ZPixmap)) {
            CopyInto(shot, bitmap);
            XDestroyImage(shot);
            return Read::Done;
        }
        return source ? Read::Unreadable : Read::Failed;
    }

    // Whether the clip's part of the bitmap is all white; looked at only while an exposure is
    // being repainted, and given up at the first other pixel.
    bool AllWhite(DibSection& bitmap) const {
        if (!repaint.Watching(RepaintWatch::Clock::now())) return false;
        const int dx = clipX - rect.left, dy = clipY - rect.top;
        for (int y = 0; y < clipHeight; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(bitmap.TopDownRow(dy + y)) + dx;
            for (int x = 0; x < clipWidth; ++x)
                if ((row[x] & 0xFFFFFFu) != 0xFFFFFFu) return false;
        }
        return true;
    }

    // The screen's part of the rectangle by a plain GetImage of the root; the rest black.
    bool GrabScreenOnce(DibSection& bitmap) const {
        const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
        const int right = std::min(rect.right, rootWidth), bottom = std::min(rect.bottom, rootHeight);
        std::memset(bitmap.Bits(), 0, bitmap.Stride() * std::size_t(bitmap.Height()));
        if (right <= left || bottom <= top) return true;
        XImage* screen =
            XGetImage(display, root, left, top, unsigned(right - left), unsigned(bottom - top), AllPlanes, ZPixmap);
        if (!screen) return false;
        CopyInto(screen, bitmap, left, top, right - left, bottom - top);
        XDestroyImage(screen);
        return true;
    }
};

ScreenGrabber::ScreenGrabber() : m_impl(std::make_unique<Impl>()) {}

ScreenGrabber::~ScreenGrabber() { Close(); }

bool ScreenGrabber::Open(const RECT& rect, HWND window) {
    Close();
    if (rect.Width() <= 0 || rect.Height() <= 0) return false;
    Impl& d = *m_impl;
    // A connection of its own: the grabs must not wait behind the other calls of this thread.
    d.display = x11::OpenConnection();
    if (!d.display) {
        OutputDebugString("ScreenGrabber : Unable to open the display\n");
        return false;
    }
    d.rect = rect;
    d.root = DefaultRootWindow(d.display);
    d.visual = DefaultVisual(d.display, DefaultScreen(d.display));
    d.depth = DefaultDepth(d.display, DefaultScreen(d.display));
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d.display, d.root, &attributes)) {
        d.rootWidth = attributes.width;
        d.rootHeight = attributes.height;
    }
    XSelectInput(d.display, d.root, StructureNotifyMask);

    int opcode = 0, firstEvent = 0, firstError = 0, major = 0, minor = 0;
    Bool pixmaps = False;
    // Asked by name first: Xlib prints a warning when the version is asked of a missing extension.
    d.shmAvailable = XQueryExtension(d.display, "MIT-SHM", &opcode, &firstEvent, &firstError) &&
                     XShmQueryVersion(d.display, &major, &minor, &pixmaps);

    int errorBase = 0;
    if (XFixesQueryExtension(d.display, &d.xfixesEventBase, &errorBase)) {
        int fixesMajor = 0, fixesMinor = 0;
        if (XFixesQueryVersion(d.display, &fixesMajor, &fixesMinor) && fixesMajor >= 1) {
            d.xfixes = true;
            XFixesSelectCursorInput(d.display, d.root, XFixesDisplayCursorNotifyMask);
        }
    }
    int damageErrorBase = 0;
    if (d.xfixes && XDamageQueryExtension(d.display, &d.damageEventBase, &damageErrorBase)) {
        d.damage = XDamageCreate(d.display, d.root, XDamageReportNonEmpty);
        d.damagedRegion = XFixesCreateRegion(d.display, nullptr, 0);
        XSync(d.display, False);
        d.damageAvailable = d.damage != 0 && d.damagedRegion != 0;
    }
    d.cursor.Reset();
    if (window && !d.UseWindow(Window(window)))
        OutputDebugString("ScreenGrabber : no Composite for the window, copying the screen\n");
    if (d.source) d.WatchDamage();
    d.PrepareCopy(true);
    // The redirect exposed the window.
    if (d.source) d.repaint.Exposed(RepaintWatch::Clock::now());
    return true;
}

void ScreenGrabber::Close() {
    Impl& d = *m_impl;
    if (!d.display) return;
    d.DestroySharedImage();
    if (d.source && d.redirected) {
        // Closing the connection would end the redirect too; said at once, so that the window is
        // back as it was before the next grabber redirects it.
        x11::ErrorTrap trap(d.display);
        XCompositeUnredirectWindow(d.display, d.source, CompositeRedirectAutomatic);
        trap.Failed();
    }
    if (d.damage) XDamageDestroy(d.display, d.damage);
    if (d.damagedRegion) XFixesDestroyRegion(d.display, d.damagedRegion);
    x11::CloseConnection(d.display);
    CursorOverlay keep = std::move(d.cursor);   // its buffer is reused by the next Open
    d = Impl{};
    d.cursor = std::move(keep);
    d.cursor.Reset();
}

bool ScreenGrabber::IsOpen() const { return m_impl->display != nullptr; }
bool ScreenGrabber::UsesSharedMemory() const { return m_impl->shmAvailable && m_impl->image; }
bool ScreenGrabber::HasCursorImage() const { return m_impl->xfixes; }
bool ScreenGrabber::ReadsWindowContents() const { return m_impl->source != 0; }

bool ScreenGrabber::Grab(DibSection& bitmap) {
    Impl& d = *m_impl;
    if (!d.display || !bitmap.IsValid() || bitmap.Width() != d.rect.Width() || bitmap.Height() != d.rect.Height())
        return false;
    d.PumpEvents();
    if (d.Clipped()) std::memset(bitmap.Bits(), 0, bitmap.Stride() * std::size_t(bitmap.Height()));
    if (d.clipWidth <= 0 || d.clipHeight <= 0) return true;

    if (d.source && d.shmAvailable && !d.image) d.CreateSharedImage();
    for (;;) {
        const Impl::Read read = d.ReadInto(bitmap);
        if (read == Impl::Read::Failed) return false;
        if (read == Impl::Read::Unreadable) break;
        // Right after an exposure, the office's bare page is its repaint half done. A window
        // that went away before the office drew that page was reported before the read's reply.
        d.PumpEvents();
        if (!d.repaint.ReadAgain(d.AllWhite(bitmap), RepaintWatch::Clock::now())) return true;
        std::this_thread::sleep_for(RepaintWatch::kRetry);
    }
    // The window cannot be read now (unmapped, say): this once, the screen as it is.
    d.changeForced = true;
    return d.GrabScreenOnce(bitmap);
}

bool ScreenGrabber::ScreenChanged() {
    Impl& d = *m_impl;
    if (!d.display || !d.damageAvailable) return true;
    // After the round trip, every report of drawing done before this call has come.
    XSync(d.display, False);
    d.PumpEvents();
    bool changed = d.changeForced;
    d.changeForced = false;
    if (!d.damaged) return changed;
    d.damaged = false;
    // Take what was drawn (the next drawing reports again) and see whether it touches the
    // rectangle: drawing elsewhere on the screen (the toolbar, other windows) does not count.
    XDamageSubtract(d.display, d.damage, None, d.damagedRegion);
    int count = 0;
    XRectangle bounds{};
    XRectangle* parts = XFixesFetchRegionAndBounds(d.display, d.damagedRegion, &count, &bounds);
    // In the coordinates of what is read.
    const int x = d.ReadX(), y = d.ReadY();
    for (int i = 0; i < count && !changed; ++i) {
        const XRectangle& r = parts[i];
        changed = r.x < x + d.clipWidth && r.x + int(r.width) > x && r.y < y + d.clipHeight && r.y + int(r.height) > y;
    }
    if (parts) XFree(parts);
    return changed;
}

bool ScreenGrabber::CursorChanged(HWND window) {
    Impl& d = *m_impl;
    if (!d.display || !d.xfixes) return false;   // no cursor is drawn
    d.PumpEvents();
    return d.cursor.Changed(d.display, d.root, d.rect, window);
}

bool ScreenGrabber::DrawCursor(DibSection& bitmap, HWND window) {
    Impl& d = *m_impl;
    if (!d.display || !d.xfixes || !bitmap.IsValid()) return false;
    d.PumpEvents();
    return d.cursor.Draw(d.display, d.root, d.rect, window, bitmap);
}

}   // namespace platform
