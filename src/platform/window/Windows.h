#pragma once
// Finding and handling top-level windows of the X display: lookup by class (WM_CLASS, either
// the instance or the class part) and title (WM_NAME / _NET_WM_NAME), enumeration, titles,
// bringing to the front, minimised state, client geometry.
//
// Thread-safety: every function may be called from any thread. Each calling thread uses an
// X connection of its own (never Qt's), opened on first use.

#include "platform/window/WindowHandle.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Top-level windows (children of the root window that the user sees as windows: managed
// client windows, not the window manager's frames), in stacking order.
std::vector<HWND> EnumTopLevelWindows();
// Enumerates with a callback in the manner of the window system: return false to stop.
void EnumWindows(const std::function<bool(HWND)>& callback);
// Direct and indirect children of a window.
std::vector<HWND> EnumChildWindows(HWND parent);
void EnumChildWindows(HWND parent, const std::function<bool(HWND)>& callback);

// First top-level window whose class matches (case-sensitive, instance or class name of
// WM_CLASS; "" = any class); title: nullopt = any title, "" = an empty title.
HWND FindWindow(std::string_view windowClass, std::optional<std::string_view> title = std::nullopt);

std::string GetWindowText(HWND window);                   // "" for none or no title
bool SetWindowText(HWND window, std::string_view text);   // WM_NAME and _NET_WM_NAME
std::string GetClassName(HWND window);                    // class part of WM_CLASS
bool IsWindow(HWND window);
bool IsWindowVisible(HWND window);               // mapped
bool IsIconic(HWND window);                      // minimised (_NET_WM_STATE_HIDDEN / IconicState)
bool SetForegroundWindow(HWND window);           // _NET_ACTIVE_WINDOW request, raise
HWND GetForegroundWindow();                      // _NET_ACTIVE_WINDOW, else the focus window; 0 if none
bool RestoreWindow(HWND window);                 // un-minimise and map (SW_RESTORE)
bool ShowWindow(HWND window, bool show);         // map / unmap (withdraw)
unsigned long GetWindowProcessId(HWND window);   // _NET_WM_PID, 0 when unknown

// Client area of a window in screen coordinates.
bool GetClientRectOnScreen(HWND window, RECT& rect);
// Moves and sizes a window (x, y in its parent's coordinates).
bool MoveWindow(HWND window, int x, int y, int width, int height);
// Reparents a window (0 = the root window), then maps it when show is true.
bool SetParent(HWND window, HWND newParent, int x = 0, int y = 0, bool show = true);
// Screen size in pixels.
bool GetScreenSize(int& width, int& height);

}   // namespace platform
