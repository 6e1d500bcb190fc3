/*
 * Keeps a copy of the server's cursor image and blends it into a frame at the pointer.
 * Notifications only set flags; the next Draw that finds the copy stale fetches the image. A
 * successful Draw records its position, which Changed compares with a fresh pointer query. Both go
 * through PointerPlace, so the comparison holds only while callers pass the same rect and window.
 */
#include "platform/capture/CursorOverlay.h"

#include <X11/extensions/Xfixes.h>

#include <algorithm>

namespace platform {

void CursorOverlay::Reset() {
    m_stale = true;
    m_imageChanged = true;
    m_drawn = false;
}

void CursorOverlay::ImageChanged() {
    m_stale = true;
    m_imageChanged = true;
}

bool CursorOverlay::Changed(Display* display, Window root, const RECT& rect, HWND window) {
    if (m_imageChanged || !m_drawn) return true;
    int x = 0, y = 0;
    if (!PointerPlace(display, root, rect, window, x, y)) return false;
    return x != m_drawnX || y != m_drawnY;
}

bool CursorOverlay::Draw(Display* display, Window root, const RECT& rect, HWND window, DibSection& bitmap) {
    // A failed read leaves m_stale set, so the next Draw tries again.
    if (m_stale && !ReadImage(display)) return false;
    int x = 0, y = 0;
    if (!PointerPlace(display, root, rect, window, x, y)) return false;
    Blend(bitmap, x, y);
    // Cleared only after blending, so a Draw that failed earlier leaves a pending image change for
    // Changed to report.
    m_imageChanged = false;
    m_drawn = true;
    m_drawnX = x;
    m_drawnY = y;
    return true;
}

bool CursorOverlay::PointerPlace(Display* display, Window root, const RECT& rect, HWND window, int& x, int& y) {
    Window rootReturn = 0, childReturn = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, root, &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY, &mask)) return false;
    x = rootX - rect.left;
    y = rootY - rect.top;
    if (window) {
        Window child = 0;
        int clientX = 0, clientY = 0;
        // If the translation fails, the place relative to rect stays: rootX 130 with rect.left 100
        // gives x = 30.
        if (XTranslateCoordinates(display, root, Window(window), rootX, rootY, &clientX, &clientY, &child)) {
            x = clientX;
            y = clientY;
        }
    }
    return true;
}

bool CursorOverlay::ReadImage(Display* display) {
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    if (!cursor) return false;
    m_width = cursor->width;
    m_height = cursor->height;
    m_pixels.resize(std::size_t(m_width) * std::size_t(m_height));
    // Xlib hands the pixels out as unsigned long; the ARGB value is in the low 32 bits.
    for (std::size_t i = 0; i < m_pixels.size(); ++i) m_pixels[i] = std::uint32_t(cursor->pixels[i] & 0xffffffffu);
    XFree(cursor);
    m_stale = false;
    return true;
}

void CursorOverlay::Blend(DibSection& bitmap, int left, int top) const {
    const int width = bitmap.Width(), height = bitmap.Height();
    for (int cy = 0; cy < m_height; ++cy) {
        const int y = top + cy;
        if (y < 0 || y >= height) continue;
        std::uint8_t* row = bitmap.TopDownRow(y);
        const std::uint32_t* src = m_pixels.data() + std::size_t(cy) * std::size_t(m_width);
        // Clips both sides: with left = -5 the loop starts at column 5 of the cursor, which lands
        // on bitmap column 0.
        for (int cx = std::max(0, -left); cx < m_width && left + cx < width; ++cx) {
            const std::uint32_t p = src[cx];
            const std::uint32_t alpha = p >> 24;
            if (alpha == 0) continue;
            std::uint8_t* out = row + std::size_t(left + cx) * 4;
            // With alpha 128, a source channel of 128 and a destination of 200, keep is 127 and
            // the result is 128 + 100 = 228. Adding 127 rounds the division to nearest, and the
            // cap at 255 stops a sum from wrapping in the byte. The fourth byte is left as it was.
            const std::uint32_t keep = 255 - alpha;
            // Premultiplied: result = source + destination * (1 - alpha).
            out[0] = std::uint8_t(std::min<std::uint32_t>(255, (p & 0xff) + (out[0] * keep + 127) / 255));
            out[1] = std::uint8_t(std::min<std::uint32_t>(255, ((p >> 8) & 0xff) + (out[1] * keep + 127) / 255));
            out[2] = std::uint8_t(std::min<std::uint32_t>(255, ((p >> 16) & 0xff) + (out[2] * keep + 127) / 255));
        }
    }
}

}   // namespace platform
