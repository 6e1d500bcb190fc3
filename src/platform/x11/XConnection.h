#pragma once
// The program's X connections: the only place that opens one.
//
// Xlib is made thread-safe once, before any connection (InitXlib). Every thread that talks to
// the X server gets a connection of its own, opened on first use, reused by every later call on
// that thread, and reopened when $DISPLAY names another display or the old one broke; it speaks
// Xlib and, on the same socket, xcb. A thread that needs a connection apart from that (the
// capture thread, whose grabs must not wait behind anything else) opens one of its own here.
// Qt's connection stays Qt's.
//
// X errors never end the program. One handler serves the process: an error on a connection
// opened here is recorded for that connection (and so for its caller, read through an
// ErrorTrap); an error on any other connection (Qt's) goes on to the handler that was installed
// before ours. Other libraries may install theirs later; ours goes back in front, keeping
// theirs as the one that gets the rest.
//
// Thread-safety: every function may be called from any thread. A thread's connection belongs to
// that thread; a connection of its own belongs to the thread that opened it. No Xlib header
// here, so Qt code can include this.

#include <string>

struct _XDisplay;   // Xlib's Display
struct xcb_connection_t;

namespace platform::x11 {

using XDisplay = ::_XDisplay;
using XId = unsigned long;   // Window and Atom

// Once per process, before any connection: thread support and the error handlers. Every
// function below calls it; harmless to call again.
void InitXlib();

// The calling thread's connection, or null when there is no display.
XDisplay* ThreadDisplay();
// The same connection spoken in xcb (Xlib reads its events), or null when there is no display.
xcb_connection_t* ThreadXcb();
xcb_connection_t* XcbOf(XDisplay* display);

// A connection of its own for the calling thread, or null when there is no display. Its errors
// are recorded as a thread connection's are. Closed by CloseConnection, on the same thread.
XDisplay* OpenConnection();
void CloseConnection(XDisplay* display);

// Waits until the server has processed every request so far; their errors are recorded.
void Sync(XDisplay* display);

// The errors the server has reported on a connection opened here so far (requests not yet
// answered may still fail: XSync first).
int ErrorCount(XDisplay* display);

// The atom for a name on that connection (cached for the thread's connection); 0 without a display.
XId InternAtom(XDisplay* display, const char* name);

// An input-only window of this thread's connection that receives replies addressed to it.
XId ThreadReplyWindow(XDisplay* display);

// The X errors of a connection opened here while it lives, as its caller sees them.
class ErrorTrap {
public:
    explicit ErrorTrap(XDisplay* display);
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has seen every request so far; true when one of them failed (or
    // the connection broke).
    bool Failed();
    // The error code of the first failed request since the trap was set, 0 for none.
    int ErrorCode();

private:
    XDisplay* m_display;
    int m_countBefore = 0;
};

}   // namespace platform::x11
