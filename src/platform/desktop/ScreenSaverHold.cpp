#include "platform/desktop/ScreenSaverHold.h"

#include "platform/debug/DebugOutput.h"
#include "platform/x11/XConnection.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QString>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform::desktop {
namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
constexpr int kCallTimeoutMs = 2000;   // a hung session service must not hold up a recording

struct HoldState {
    std::mutex mutex;
    int holds = 0;
    Display* display = nullptr;   // open while the X screen saver is suspended
    std::uint32_t cookie = 0;
    bool inhibited = false;
};

HoldState& State() {
    static HoldState state;
    return state;
}

// The suspension lives as long as this connection: it is ours alone and stays open until the
// hold ends.
Display* SuspendXScreenSaver() {
    Display* display = x11::OpenConnection();
    if (!display) return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XScreenSaverQueryExtension(display, &event, &error) || !XScreenSaverQueryVersion(display, &major, &minor) ||
        major < 1 || (major == 1 && minor < 1)) {
        OutputDebugString("ScreenSaverHold : the X server cannot suspend its screen saver\n");
        x11::CloseConnection(display);
        return nullptr;
    }
    XScreenSaverSuspend(display, True);
    // A screen that is already blank comes back on: it is about to be recorded.
    XResetScreenSaver(display);
    XSync(display, False);
    return display;
}

void ResumeXScreenSaver(Display* display) {
    if (!display) return;
    XScreenSaverSuspend(display, False);
    XSync(display, False);
    x11::CloseConnection(display);
}

bool SessionBusUsable() {
    // Without an application object Qt's bus connection cannot run; without an address there
    // is no session to ask.
    if (!QCoreApplication::instance()) return false;
    // (Never the bus library's own fallback, which would start a bus of its own.)
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec);
}

bool InhibitSessionScreenSaver(std::uint32_t& cookie) {
    if (!SessionBusUsable()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    call << QCoreApplication::applicationName() << QStringLiteral("Recording the slide show");
    QDBusReply<std::uint32_t> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) {
        OutputDebugStringF("ScreenSaverHold : Inhibit refused: %s\n", reply.error().message().toUtf8().constData());
        return false;
    }
    cookie = reply.value();
    return true;
}

void UninhibitSessionScreenSaver(std::uint32_t cookie) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
    call << cookie;
    QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        OutputDebugStringF("ScreenSaverHold : UnInhibit failed: %s\n", reply.errorMessage().toUtf8().constData());
}

}   // namespace

ScreenSaverHold::ScreenSaverHold() {
    HoldState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.holds++ > 0) return;
    state.display = SuspendXScreenSaver();
    state.inhibited = InhibitSessionScreenSaver(state.cookie);
    OutputDebugStringF("ScreenSaverHold : X screen saver %s, session inhibit %s\n",
                       state.display ? "suspended" : "not suspended", state.inhibited ? "held" : "not held");
}

ScreenSaverHold::~ScreenSaverHold() {
    HoldState& state = State();
    std::lock_guard lock(state.mutex);
    if (--state.holds > 0) return;
    ResumeXScreenSaver(state.display);
    state.display = nullptr;
    if (state.inhibited) UninhibitSessionScreenSaver(state.cookie);
    state.inhibited = false;
    state.cookie = 0;
    OutputDebugString("ScreenSaverHold : released\n");
}

ScreenSaverHoldState CurrentScreenSaverHold() {
    HoldState& state = State();
    std::lock_guard lock(state.mutex);
    return {state.holds, state.display != nullptr, state.inhibited};
}

}   // namespace platform::desktop
