#pragma once
// Registered window messages and their delivery.
//
// Numbers: RegisterWindowMessage interns the name as an X11 atom, so every process of the
// desktop session gets the same number for a name (a stable number is derived from the name
// when there is no X display, e.g. under QT_QPA_PLATFORM=offscreen).
//
// In-process delivery goes to a MessageTarget registered under its window's handle and runs on
// the thread that owns that window (the Qt thread of the widget):
//  - PostMessage queues and returns at once.
//  - SendMessage waits until the owner thread has run the handler and returns its result; from
//    the owner thread itself it calls the handler directly; while the owner runs a nested modal
//    loop the message is still handled.
// A handle of no target of this process is treated as a foreign X window: Post and Send go out
// as an X11 ClientMessage (Send then waits for the reply, like SendMessageTimeout, at most 5 s).
// Only 32 bits of wParam and lParam cross between processes. A window that does not take the
// message from other processes (see AcceptFromOtherProcesses) answers 0 at once, as a window's
// default handling would; one whose process is busy or hung gives no answer in time.
// A null or vanished handle is not an error: nothing happens and the result is 0.
//
// Thread-safety: every function here may be called from any thread.

#include "platform/window/WindowHandle.h"

#include <string_view>

class QWidget;

namespace platform {

unsigned int RegisterWindowMessage(std::string_view name);

bool PostMessage(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam);

// Send with a time-out (abort-if-hung). Works across processes through X11.
// Returns false when the window is gone, does not answer within timeoutMs, or is hung.
bool SendMessageTimeout(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam, unsigned int timeoutMs,
                        LRESULT* result);

// A window of ours that handles registered messages. Construct it with the top-level widget
// (or any widget with its own native window) after that widget exists; it takes the widget's
// native window id as its handle and unregisters in its destructor (messages still queued for it
// are dropped; a send waiting on it returns 0).
// Construct, destroy and call AcceptFromOtherProcesses on the widget's own (GUI) thread, and keep
// the native window as it is meanwhile (window flags set before; Qt makes a new native window
// for a dialog each time it is shown again after closing).
class MessageTarget {
public:
    explicit MessageTarget(QWidget* window);
    virtual ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    HWND Handle() const { return m_handle; }

    // Also accept this message from other processes (as an X11 ClientMessage); by default a
    // target answers only messages sent within its own process.
    void AcceptFromOtherProcesses(unsigned int message);

protected:
    // Runs on the owner thread. Return true and set result when the message was handled;
    // false leaves the result 0.
    virtual bool OnRegisteredMessage(unsigned int message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;

private:
    friend class MessageDispatcher;
    HWND m_handle = 0;
    QWidget* m_window = nullptr;
};

}   // namespace platform
