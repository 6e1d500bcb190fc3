#include "platform/window/XDisplay.h"

#include "platform/debug/DebugOutput.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <sys/syscall.h>
#include <unordered_map>

namespace platform::x11 {
namespace {

struct ThreadConnection {
    Display* display = nullptr;
    std::string name;
    bool broken = false;
    Window replyWindow = 0;
    std::unordered_map<std::string, Atom> atoms;

    void Close() {
        if (display) XCloseDisplay(display);
        display = nullptr;
        broken = false;
        replyWindow = 0;
        atoms.clear();
    }
    ~ThreadConnection() {
        // At process end the kernel closes the socket; a goodbye to a display that may already
        // be gone would only risk the exit. Worker threads close theirs.
        if (display && syscall(SYS_gettid) == getpid()) return;
        Close();
    }
};

thread_local ThreadConnection t_connection;
thread_local int t_lastError = 0;
thread_local int t_handlerDepth = 0;

XErrorHandler g_defaultErrorHandler = nullptr;
std::atomic<XErrorHandler> g_chainedErrorHandler{nullptr};
XIOErrorHandler g_defaultIOErrorHandler = nullptr;
std::atomic<XIOErrorHandler> g_chainedIOErrorHandler{nullptr};

int OnXError(Display* display, XErrorEvent* error) {
    if (display == t_connection.display) {
        if (t_lastError == 0) t_lastError = error->error_code;
        return 0;
    }
    // Another library's connection: its own handler decides, but never Xlib's default, which
    // would end the program.
    XErrorHandler chained = g_chainedErrorHandler.load();
    if (chained && t_handlerDepth == 0) {
        ++t_handlerDepth;
        int r = chained(display, error);
        --t_handlerDepth;
        return r;
    }
    return 0;
}

int OnXIOError(Display* display) {
    if (display == t_connection.display) {
        // The connection is unusable; the per-display exit handler keeps the program alive and
        // the next use opens a fresh connection.
        t_connection.broken = true;
        return 0;
    }
    XIOErrorHandler chained = g_chainedIOErrorHandler.load();
    if (chained && t_handlerDepth == 0) {
        ++t_handlerDepth;
        int r = chained(display);
        --t_handlerDepth;
        return r;
    }
    return g_defaultIOErrorHandler ? g_defaultIOErrorHandler(display) : 0;
}

void OnXIOErrorExit(Display*, void*) {
    t_connection.broken = true;
}

// Other libraries (Qt among them) install their own handlers later; ours goes back in front,
// passing their connections' errors on to them.
void AssertHandlers() {
    XErrorHandler previous = XSetErrorHandler(OnXError);
    if (previous != OnXError && previous != g_defaultErrorHandler) g_chainedErrorHandler.store(previous);
    XIOErrorHandler previousIO = XSetIOErrorHandler(OnXIOError);
    if (previousIO != OnXIOError && previousIO != g_defaultIOErrorHandler) g_chainedIOErrorHandler.store(previousIO);
}

}  // namespace

void InitXlib() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        g_defaultErrorHandler = XSetErrorHandler(OnXError);
        g_defaultIOErrorHandler = XSetIOErrorHandler(OnXIOError);
    });
}

XDisplay* ThreadDisplay() {
    InitXlib();
    const char* name = std::getenv("DISPLAY");
    ThreadConnection& c = t_connection;
    if (c.display && (c.broken || !name || c.name != name)) c.Close();
    if (!name || !*name) return nullptr;
    AssertHandlers();
    if (!c.display) {
        c.display = XOpenDisplay(name);
        if (!c.display) {
            OutputDebugStringF("X11: cannot open display %s\n", name);
            return nullptr;
        }
        XSetIOErrorExitHandler(c.display, OnXIOErrorExit, nullptr);
        c.name = name;
    }
    return c.display;
}

XId InternAtom(XDisplay* display, const char* name) {
    if (!display) return 0;
    ThreadConnection& c = t_connection;
    if (display == c.display) {
        auto it = c.atoms.find(name);
        if (it != c.atoms.end()) return it->second;
    }
    Atom atom = XInternAtom(display, name, False);
    if (display == c.display && atom != 0) c.atoms.emplace(name, atom);
    return atom;
}

XId ThreadReplyWindow(XDisplay* display) {
    ThreadConnection& c = t_connection;
    if (!display || display != c.display) return 0;
    if (c.replyWindow == 0) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        c.replyWindow = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly,
                                      CopyFromParent, CWOverrideRedirect, &attributes);
        XFlush(display);
    }
    return c.replyWindow;
}

ErrorTrap::ErrorTrap(XDisplay* display) : m_display(display), m_savedError(t_lastError) {
    AssertHandlers();
    if (m_display) XSync(m_display, False);   // errors of earlier requests are not ours
    t_lastError = 0;
}

ErrorTrap::~ErrorTrap() {
    t_lastError = m_savedError;
}

bool ErrorTrap::Failed() {
    if (!m_display) return true;
    XSync(m_display, False);
    return t_lastError != 0 || t_connection.broken;
}

}  // namespace platform::x11
