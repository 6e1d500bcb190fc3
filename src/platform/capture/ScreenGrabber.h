#pragma once
// Copies one rectangle of the screen into a DibSection and draws the mouse cursor into it.
// Stands in for the capture loop's screen device context, memory device context and cursor
// calls: a grabber talks to the X server over a connection of its own (never Qt's), reads the
// root window through MIT-SHM when the server offers it and through plain GetImage otherwise,
// and takes the cursor image from XFixes.
//
// Given the window that shows what is recorded, a grabber reads that window's own contents
// instead, where the server has the Composite extension: the window is redirected off-screen
// (automatic: the server still shows it as before) for as long as the grabber's connection is
// open, so its pixels, and those of its children of any client, are kept whole in its own
// storage, and a notification or another window drawn over it never reaches the copy. The
// window is read directly (GetImage of the window reads that storage, whatever it is now), so
// nothing goes stale when it is resized, remapped or given new children. Where a read of the
// window fails (no extension, the window unmapped or gone) the screen is copied as without one.
//
// Nothing is allocated per grab: the shared-memory image is made by Open, the cursor image is
// copied into a reused buffer only when the server reports a new cursor. (Without MIT-SHM,
// Xlib allocates each GetImage reply; that slow path exists for servers without the extension.)
//
// The part of the rectangle that lies outside the screen stays black; a screen that changes
// size while a grabber is open is followed (the clip is recomputed).
//
// A loop that grabs only when ScreenChanged (or CursorChanged, when it draws the cursor) says so
// keeps the same pictures as one that grabs on every pass, at almost no cost on a still screen.
//
// Thread-safety: one thread uses a grabber, from Open to Close or destruction.

#include "platform/capture/DibSection.h"
#include "platform/window/WindowHandle.h"

#include <memory>

namespace platform {

class ScreenGrabber {
public:
    ScreenGrabber();
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // Opens the display named by $DISPLAY and prepares the copy of rect (screen coordinates).
    // With a window, the rectangle is read from that window's own contents (see above); the
    // part of the rectangle outside the window then stays black.
    // False when no display can be opened or the rectangle is empty.
    bool Open(const RECT& rect, HWND window = 0);
    void Close();
    bool IsOpen() const;
    bool UsesSharedMemory() const;
    bool HasCursorImage() const;   // XFixes is there
    // Whether the grabs read the window's own contents (Composite), not the screen.
    bool ReadsWindowContents() const;

    // Copies the rectangle into bitmap, which must be of the rectangle's size. Shortly after
    // something in the window read was exposed, a read of nothing but white is a repaint half
    // done, and is read again until the contents come (RepaintWatch.h).
    bool Grab(DibSection& bitmap);

    // Whether the rectangle may show something else than at the last call: the X server's damage
    // reports (of the window when its contents are read, else of the screen), read after a round
    // trip, so that everything the server drew before this call counts, as it would for a grab
    // made now. True at the first call, after the screen or the window changed size or place,
    // and always when the server has no damage extension.
    bool ScreenChanged();
    // Whether DrawCursor would now draw another cursor image or at another place than it last
    // did (true before the first DrawCursor).
    bool CursorChanged(HWND window);

    // Draws the current cursor image, alpha-blended, with its top-left corner at the pointer's
    // position in the client coordinates of window (the hot spot is not subtracted). With
    // window 0, or when window is gone, the position is taken relative to the grabbed rectangle.
    bool DrawCursor(DibSection& bitmap, HWND window);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}   // namespace platform
