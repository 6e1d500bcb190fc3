#pragma once
// The windows the capture thread records: the container (top-level window of class
// "PPTContainerDlgClass") and, among its children, the slide show window (caption
// "Velmora - SlideShow ActiveX", compared without regard to case).
// Thread-safety: any thread (the window layer uses the caller's own X connection).

#include "platform/window/WindowHandle.h"

#include <string_view>

struct CaptureWindows {
    platform::HWND container = 0;   // 0: not found
    platform::HWND slideShow = 0;   // 0: no child with that caption
};

CaptureWindows FindCaptureWindows();

// Caption comparison of the lookup: the first 1023 characters, ASCII letters without case.
bool IsSlideShowCaption(std::string_view caption);
