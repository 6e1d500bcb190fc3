#pragma once
// The slide show's own top-level X window, of class "ScreenClass": the office renders the show
// into it, and the container finds it by that class, takes it in as a child and sizes it.
// It talks to the X server over the connection of the thread that made it (xcb on that thread's
// connection: a failed request on a window that someone else destroyed is a recorded error,
// never fatal).
//
// Thread-safety: one thread (the automation server's).

#include <string>

typedef struct xcb_connection_t xcb_connection_t;
struct _XDisplay;

namespace platform::office {

class ShowWindow {
public:
    // Creates the window, unmapped. Throws OfficeError when there is no X display.
    ShowWindow(int width, int height, const std::string& title);
    ~ShowWindow();   // destroys the window (if nobody else has)
    ShowWindow(const ShowWindow&) = delete;
    ShowWindow& operator=(const ShowWindow&) = delete;

    unsigned long Id() const { return m_window; }
    void Show();
    // Maps the window and waits (at most timeoutMs) until it is on screen; false if it did not come.
    bool ShowAndWait(int timeoutMs);
    // Waits (at most timeoutMs) until a window that was shown is on screen; false if it did not come.
    bool WaitUntilOnScreen(int timeoutMs);
    void Hide();
    // Raises the window (or, when it sits inside another window, that window's top-level).
    void Raise();
    // Gives the keyboard focus to the deepest mapped child under the window (the office's).
    void Focus();
    bool Exists();

private:
    void Flush();
    _XDisplay* m_display = nullptr;
    xcb_connection_t* m_connection = nullptr;
    unsigned long m_window = 0;
    unsigned long m_root = 0;
};

}   // namespace platform::office
