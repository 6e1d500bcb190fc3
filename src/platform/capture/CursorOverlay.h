#pragma once
// The mouse cursor that a grabber draws into its pictures: XFixes' image of it, copied into a
// reused buffer only when the server reports a new one, and the place it was last drawn at, so
// that a loop can tell whether drawing it again would change the picture.
//
// Thread-safety: as its ScreenGrabber, one thread.

#include "platform/capture/DibSection.h"
#include "platform/window/WindowHandle.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace platform {

class CursorOverlay {
public:
    // Back to the state of a new grabber: image unread, nothing drawn. The buffer is kept.
    void Reset();
    // The server reported another cursor image.
    void ImageChanged();

    // Whether Draw would now draw another image or at another place than it last did.
    bool Changed(Display* display, Window root, const RECT& rect, HWND window);
    // Blends the cursor into bitmap with its top-left corner at the pointer: in the client
    // coordinates of window, or relative to rect when window is 0 or gone. False when the
    // image cannot be read or the pointer is on another screen.
    bool Draw(Display* display, Window root, const RECT& rect, HWND window, DibSection& bitmap);

private:
    static bool PointerPlace(Display* display, Window root, const RECT& rect, HWND window, int& x, int& y);
    bool ReadImage(Display* display);
    void Blend(DibSection& bitmap, int left, int top) const;

    std::vector<std::uint32_t> m_pixels;   // premultiplied ARGB
    int m_width = 0;
    int m_height = 0;
    bool m_stale = true;          // the buffer does not hold the server's image
    bool m_imageChanged = true;   // since the last Draw
    bool m_drawn = false;
    int m_drawnX = 0;
    int m_drawnY = 0;
};

}   // namespace platform
