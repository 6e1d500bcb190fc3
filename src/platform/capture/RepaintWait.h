#pragma once
// Tells when a window that is being mapped or moved into another window has been drawn again by
// its owner: the X server first clears it to its background, and whatever grabs it before the
// owner's repaint records that blank picture. The server's damage reports tell when drawing
// happens; the window counts as repainted once drawing has come and then rested.
//
// Thread-safety: one thread per watch; it uses an X connection of its own.

#include "platform/window/WindowHandle.h"

#include <memory>

namespace platform {

class RepaintWatch {
public:
    // Starts listening to the window's drawing (its children's included): make the watch before
    // the change that makes the window redraw.
    explicit RepaintWatch(HWND window);
    ~RepaintWatch();
    RepaintWatch(const RepaintWatch&) = delete;
    RepaintWatch& operator=(const RepaintWatch&) = delete;

    // Forgets the drawing reported so far: the server's own clearing of a window it has just
    // mapped is done by the time the map request has been answered.
    void Forget();
    // True when the window was drawn and then quiet for quietMs; false after timeoutMs (a window
    // that never rests, such as one playing a video) or without an X server or its damage
    // extension.
    bool Wait(int quietMs, int timeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
