#pragma once
// What a top-level window of ours needs of the X display to host a window of another client
// (the slide show engine's), beyond Windows.h: its class hint, a frame the user cannot move or
// close, and the hosted window's hand-back and repaint.
//
// Thread-safety: every function may be called from any thread (own X connection per call).
// Each returns after the X server has processed its requests.

#include "platform/window/WindowHandle.h"

#include <string_view>

namespace platform {

// WM_CLASS of a window (instance and class part). Set it before the window is first mapped.
bool SetWindowClassHint(HWND window, std::string_view instanceName, std::string_view className);

// Motif hints that window managers honour: border and title, but no move, resize, minimise,
// maximise or close, so the frame's caption cannot drag the window and there is no close box.
bool SetFixedFrameHints(HWND window);

// Motif hints of a dialog without system menu: border and title, moved by its caption, but no
// close box, no minimise or maximise and no resize.
bool SetDialogFrameHints(HWND window);

// Takes a top-level window of another client in as a child of host at (x, y) and maps it there.
// A window the window manager manages is first withdrawn, and its release by the window manager
// awaited (at most timeoutMs), so that the manager cannot unmap or reclaim it afterwards.
bool EmbedWindow(HWND window, HWND host, int x, int y, unsigned int timeoutMs = 3000);

// Hands a hosted window back to the root window: unmaps it and reparents it to the root, so that
// it survives when its host's X window is destroyed. False when the window no longer exists.
bool ReturnWindowToRoot(HWND window);

// Asks the window's owner to repaint all of it (an Expose event; nothing is cleared).
bool RequestRepaint(HWND window);

// Takes a top-level window of ours off the screen while it stays managed, so that a lookup by
// class still finds it at every moment: the window manager iconifies it (a withdraw would leave it
// briefly in no findable state). Without a window manager it is unmapped.
bool MinimizeWindow(HWND window);

// The window's parent (0 when it does not exist or is the root).
HWND GetParentWindow(HWND window);

}   // namespace platform
