#include "platform/x11/XConnection.h"

#include "platform/debug/DebugOutput.h"

#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform::x11 {
namespace {

// What the server reported on one connection of ours.
struct ErrorRecord {
    std::atomic<int> count{0};
    std::mutex codesMutex;
    std::vector<std::pair<int, int>> codes;   // (count when it came, error code), the last few
    std::atomic<bool> broken{false};
};

// The connections opened here, by Display. Written when one opens or closes; read by the error
// handlers on whatever thread Xlib reports on. Never held while Xlib is called.
std::mutex g_connectionsMutex;
std::unordered_map<Display*, std::shared_ptr<ErrorRecord>>& Connections() {
    static auto* connections = new std::unordered_map<Display*, std::shared_ptr<ErrorRecord>>();
    return *connections;
}

std::shared_ptr<ErrorRecord> RecordOf(Display* display) {
    std::lock_guard lock(g_connectionsMutex);
    auto it = Connections().find(display);
    return it == Connections().end() ? nullptr : it->second;
}

std::shared_ptr<ErrorRecord> Register(Display* display) {
    auto record = std::make_shared<ErrorRecord>();
    std::lock_guard lock(g_connectionsMutex);
    Connections()[display] = record;
    return record;
}

// Only this record: once a display is closed, Xlib may give its address to a new connection.
void Unregister(Display* display, const std::shared_ptr<ErrorRecord>& record) {
    std::lock_guard lock(g_connectionsMutex);
    auto it = Connections().find(display);
    if (it != Connections().end() && it->second == record) Connections().erase(it);
}

// The handlers installed before ours: Xlib's own (which ends the program, so never called) and
// the one that gets the errors of connections not ours (Qt's, once Qt has put its own in).
XErrorHandler g_xlibErrorHandler = nullptr;
XIOErrorHandler g_xlibIOErrorHandler = nullptr;
std::atomic<XErrorHandler> g_otherErrorHandler{nullptr};
std::atomic<XIOErrorHandler> g_otherIOErrorHandler{nullptr};
std::mutex g_installMutex;
thread_local int t_handlerDepth = 0;

int OnXError(Display* display, XErrorEvent* error) {
    if (auto record = RecordOf(display)) {
        const int count = record->count.fetch_add(1) + 1;
        std::lock_guard lock(record->codesMutex);
        if (record->codes.size() >= 16) record->codes.erase(record->codes.begin());
        record->codes.emplace_back(count, error->error_code);
        return 0;
    }
    XErrorHandler other = g_otherErrorHandler.load();
    if (other && t_handlerDepth == 0) {
        ++t_handlerDepth;
        const int result = other(display, error);
        --t_handlerDepth;
        return result;
    }
    OutputDebugStringF("X11: error %d on a connection that is not ours, ignored\n", int(error->error_code));
    return 0;
}

int OnXIOError(Display* display) {
    if (auto record = RecordOf(display)) {
        // The connection is unusable; the per-connection exit handler keeps the program alive
        // and the next use opens a fresh connection.
        record->broken.store(true);
        return 0;
    }
    XIOErrorHandler other = g_otherIOErrorHandler.load();
    if (other && t_handlerDepth == 0) {
        ++t_handlerDepth;
        const int result = other(display);
        --t_handlerDepth;
        return result;
    }
    return g_xlibIOErrorHandler ? g_xlibIOErrorHandler(display) : 0;
}

void OnXIOErrorExit(Display* display, void*) {
    if (auto record = RecordOf(display)) record->broken.store(true);
}

// Puts our handlers (back) in front; whatever was in front before is kept for the rest.
void PutHandlersInFront() {
    std::lock_guard lock(g_installMutex);
    const XErrorHandler previous = XSetErrorHandler(OnXError);
    if (previous != OnXError && previous != g_xlibErrorHandler) g_otherErrorHandler.store(previous);
    const XIOErrorHandler previousIO = XSetIOErrorHandler(OnXIOError);
    if (previousIO != OnXIOError && previousIO != g_xlibIOErrorHandler) g_otherIOErrorHandler.store(previousIO);
}

Display* Open(const char* name) {
    Display* display = XOpenDisplay(name);
    if (!display) {
        OutputDebugStringF("X11: cannot open display %s\n", name ? name : "(none)");
        return nullptr;
    }
    Register(display);
    XSetIOErrorExitHandler(display, OnXIOErrorExit, nullptr);
    return display;
}

void Close(Display* display) {
    if (!display) return;
    auto record = RecordOf(display);
    XCloseDisplay(display);
    // Only now: a late error of the closing connection must still find it ours.
    Unregister(display, record);
}

struct ThreadConnection {
    Display* display = nullptr;
    std::string name;
    Window replyWindow = 0;
    std::unordered_map<std::string, Atom> atoms;

    bool Broken() const {
        auto record = RecordOf(display);
        return !record || record->broken.load();
    }
    void Close() {
        x11::Close(display);
        display = nullptr;
        replyWindow = 0;
        atoms.clear();
    }
};

// Worker threads close their connection when they end. The main thread's stays for the whole
// process, exit included: handlers that run at exit (showing the taskbar again) still use it,
// and at the end the kernel closes the socket (a goodbye to a display that may already be gone
// would only risk the exit).
struct ThreadSlot {
    ThreadConnection* connection = new ThreadConnection();
    ~ThreadSlot() {
        if (syscall(SYS_gettid) == getpid()) return;
        connection->Close();
        delete connection;
        connection = nullptr;
    }
};

thread_local ThreadSlot t_slot;

ThreadConnection* ThisThreadsConnection() { return t_slot.connection; }

}   // namespace

void InitXlib() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        std::lock_guard lock(g_installMutex);
        g_xlibErrorHandler = XSetErrorHandler(OnXError);
        g_xlibIOErrorHandler = XSetIOErrorHandler(OnXIOError);
    });
}

XDisplay* ThreadDisplay() {
    InitXlib();
    const char* name = std::getenv("DISPLAY");
    ThreadConnection* slot = ThisThreadsConnection();
    if (!slot) return nullptr;   // the thread is ending
    ThreadConnection& c = *slot;
    if (c.display && (c.Broken() || !name || c.name != name)) c.Close();
    if (!name || !*name) return nullptr;
    PutHandlersInFront();
    if (!c.display) {
        c.display = Open(name);
        if (!c.display) return nullptr;
        c.name = name;
    }
    return c.display;
}

xcb_connection_t* XcbOf(XDisplay* display) { return display ? XGetXCBConnection(display) : nullptr; }

xcb_connection_t* ThreadXcb() { return XcbOf(ThreadDisplay()); }

XDisplay* OpenConnection() {
    InitXlib();
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    PutHandlersInFront();
    return Open(name);
}

void CloseConnection(XDisplay* display) { Close(display); }

void Sync(XDisplay* display) {
    if (display) XSync(display, False);
}

int ErrorCount(XDisplay* display) {
    auto record = RecordOf(display);
    return record ? record->count.load() : 0;
}

XId InternAtom(XDisplay* display, const char* name) {
    ThreadConnection* c = ThisThreadsConnection();
    if (!display) return 0;
    if (c && display == c->display) {
        auto it = c->atoms.find(name);
        if (it != c->atoms.end()) return it->second;
    }
    Atom atom = XInternAtom(display, name, False);
    if (c && display == c->display && atom != 0) c->atoms.emplace(name, atom);
    return atom;
}

XId ThreadReplyWindow(XDisplay* display) {
    ThreadConnection* slot = ThisThreadsConnection();
    if (!slot || !display || display != slot->display) return 0;
    ThreadConnection& c = *slot;
    if (c.replyWindow == 0) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        c.replyWindow = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly,
                                      CopyFromParent, CWOverrideRedirect, &attributes);
        XFlush(display);
    }
    return c.replyWindow;
}

ErrorTrap::ErrorTrap(XDisplay* display) : m_display(display) {
    if (!m_display) return;
    PutHandlersInFront();
    XSync(m_display, False);   // errors of earlier requests are not ours
    m_countBefore = ErrorCount(m_display);
}

bool ErrorTrap::Failed() {
    if (!m_display) return true;
    XSync(m_display, False);
    auto record = RecordOf(m_display);
    return !record || record->broken.load() || record->count.load() != m_countBefore;
}

int ErrorTrap::ErrorCode() {
    if (!m_display) return 0;
    XSync(m_display, False);
    auto record = RecordOf(m_display);
    if (!record) return 0;
    std::lock_guard lock(record->codesMutex);
    for (const auto& [count, code] : record->codes)
        if (count > m_countBefore) return code;
    return 0;
}

}   // namespace platform::x11
