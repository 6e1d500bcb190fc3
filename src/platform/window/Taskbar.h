#pragma once
// The taskbar of the desktop: its panel windows (windows of type _NET_WM_WINDOW_TYPE_DOCK).
// Hiding unmaps every visible panel and remembers it; showing maps again the panels this process
// hid (a panel that its owner hid stays hidden). A desktop without panels has no taskbar: then
// nothing happens. Whatever this process hid is shown again when the process exits normally.
//
// Thread-safety: every function may be called from any thread (own X connection per call; the
// remembered panels are guarded).

#include "platform/window/WindowHandle.h"

#include <vector>

namespace platform {

// Panel windows of the desktop that are visible now.
std::vector<HWND> FindTaskbarWindows();

// Shows (true) or hides (false) the taskbar. Returns true when a panel changed.
bool ShowTaskbar(bool show);

// Panels this process has hidden and not yet shown again.
std::vector<HWND> HiddenTaskbarWindows();

// Shows the taskbar again when it goes, whatever way its owner leaves.
class TaskbarGuard {
public:
    TaskbarGuard() = default;
    ~TaskbarGuard() { ShowTaskbar(true); }
    TaskbarGuard(const TaskbarGuard&) = delete;
    TaskbarGuard& operator=(const TaskbarGuard&) = delete;

    bool Hide() { return ShowTaskbar(false); }
    bool Show() { return ShowTaskbar(true); }
};

}   // namespace platform
