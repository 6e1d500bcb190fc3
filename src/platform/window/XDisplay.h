#pragma once
// The window layer's own X connections (internal to src/platform/window).
//
// Xlib is not safe to share between threads without care, and Qt's connection belongs to Qt's
// thread, so every thread that talks to the X server here gets a connection of its own,
// opened on first use and reopened when $DISPLAY names another display or the old one broke.
// X errors (a window that vanished meanwhile is the usual one) never end the program: they are
// recorded for the thread that caused them and read through an ErrorTrap.
//
// Thread-safety: every function may be called from any thread; each returns or uses the
// calling thread's own connection. No Xlib header here, so Qt code can include this.

#include <string>

struct _XDisplay;   // Xlib's Display

namespace platform::x11 {

using XDisplay = ::_XDisplay;
using XId = unsigned long;   // Window and Atom

// Once per process and before any other Xlib call of ours: thread support and the error
// handlers. Called by every function below; harmless to call again.
void InitXlib();

// The calling thread's connection, or null when there is no display.
XDisplay* ThreadDisplay();

// The atom for a name on that connection (cached per connection); 0 without a display.
XId InternAtom(XDisplay* display, const char* name);

// An input-only window of this thread's connection that receives replies addressed to it.
XId ThreadReplyWindow(XDisplay* display);

// Records the X errors of this thread's connection while it lives.
class ErrorTrap {
public:
    explicit ErrorTrap(XDisplay* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has seen every request so far; true when one of them failed.
    bool Failed();

private:
    XDisplay* m_display;
    int m_savedError;
};

}  // namespace platform::x11
