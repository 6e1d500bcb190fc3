#pragma once
// Window handles and message parameters of the program's windows.
// A handle is the X11 window id of the window, so the same number names the window in
// this process, to the capture thread's own X connection and to other processes.

#include <cstdint>

namespace platform {

using HWND = unsigned long;   // X11 Window id; 0 = no window
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct POINT {
    int x = 0;
    int y = 0;
};

}   // namespace platform
