#include "recorder/CaptureWindows.h"

#include "common/ContainerGlobals.h"
#include "platform/window/Windows.h"

#include <cctype>

namespace {
constexpr std::size_t kMaxCaptionLength = 1023;
}

bool IsSlideShowCaption(std::string_view caption) {
    caption = caption.substr(0, kMaxCaptionLength);
    const std::string_view wanted = kSlideShowWindowTitle;
    if (caption.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < caption.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(caption[i])) != std::tolower(static_cast<unsigned char>(wanted[i])))
            return false;
    return true;
}

CaptureWindows FindCaptureWindows() {
    CaptureWindows windows;
    windows.container = platform::FindWindow(kContainerWindowClass);
    if (!windows.container) return windows;
    platform::EnumChildWindows(windows.container, [&windows](platform::HWND child) {
        const std::string caption = platform::GetWindowText(child);
        if (caption.empty() || !IsSlideShowCaption(caption)) return true;
        windows.slideShow = child;
        return false;
    });
    return windows;
}
