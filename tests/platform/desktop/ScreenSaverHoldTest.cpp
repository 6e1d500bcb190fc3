// Keeping the screen on while recording: the X server's screen saver on a private display, and
// a desktop's screen saver on a private session bus, served here as a desktop would serve it.

#include "platform/desktop/ScreenSaverHold.h"
#include "support/PrivateDisplay.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using platform::desktop::CurrentScreenSaverHold;
using platform::desktop::ScreenSaverHold;

namespace {

// org.freedesktop.ScreenSaver as a desktop offers it: Inhibit gives a cookie, UnInhibit takes it.
class FakeScreenSaver : public QDBusVirtualObject {
public:
    struct Call {
        QString method;
        QList<QVariant> arguments;
    };
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.ScreenSaver") return false;
        std::lock_guard lock(m_mutex);
        m_calls.push_back({message.member(), message.arguments()});
        if (message.member() == "Inhibit")
            return connection.send(message.createReply(QVariant::fromValue(quint32(4711))));
        if (message.member() == "UnInhibit") return connection.send(message.createReply());
        return false;
    }
    QString introspect(const QString&) const override {
        return R"(<interface name="org.freedesktop.ScreenSaver">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="out"/></method>
  <method name="UnInhibit"><arg type="u" direction="in"/></method></interface>)";
    }
    std::vector<Call> Calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

int ScreenSaverState() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return -1;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    int state = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) ? info->state : -1;
    XFree(info);
    XCloseDisplay(display);
    return state;
}

// Runs Qt's events (the fake desktop answers on this thread) while work runs on a thread of its
// own, as the capture thread takes its hold.
void OnWorkerThread(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
}

class ScreenSaverHoldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_bus = new testsupport::ChildProcess({"dbus-daemon", "--session", "--nofork", "--print-address"});
        auto address = s_bus->ReadLine(10s);
        ASSERT_TRUE(address && !address->empty()) << "no private session bus";
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete s_bus;
        s_bus = nullptr;
    }
    static testsupport::ChildProcess* s_bus;
};
testsupport::ChildProcess* ScreenSaverHoldTest::s_bus = nullptr;

TEST_F(ScreenSaverHoldTest, TheXScreenSaverStaysOffWhileHeldAndComesBackAfter) {
    ASSERT_EQ(testsupport::Run({"xset", "s", "1", "1"}).exitCode, 0);
    {
        ScreenSaverHold hold;
        EXPECT_TRUE(CurrentScreenSaverHold().xSuspended);
        // Three time-outs long without input: never on.
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < until) {
            EXPECT_NE(ScreenSaverState(), ScreenSaverOn);
            std::this_thread::sleep_for(100ms);
        }
    }
    EXPECT_FALSE(CurrentScreenSaverHold().xSuspended);
    bool on = false;
    for (int i = 0; i < 50 && !on; ++i) {
        on = ScreenSaverState() == ScreenSaverOn;
        if (!on) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(on) << "the screen saver did not come back after the hold";
    testsupport::Run({"xset", "s", "off"});
}

TEST_F(ScreenSaverHoldTest, TheDesktopsInhibitIsHeldOnceAndReleasedWithItsCookie) {
    QDBusConnection desktop =
        QDBusConnection::connectToBus(QString::fromLocal8Bit(std::getenv("DBUS_SESSION_BUS_ADDRESS")), "fake-desktop");
    ASSERT_TRUE(desktop.isConnected());
    FakeScreenSaver saver;
    ASSERT_TRUE(desktop.registerVirtualObject("/org/freedesktop/ScreenSaver", &saver));
    ASSERT_TRUE(desktop.registerService("org.freedesktop.ScreenSaver"));

    OnWorkerThread([] {
        ScreenSaverHold first;
        {
            ScreenSaverHold second;   // a second recording overlapping: still one inhibit
            EXPECT_EQ(CurrentScreenSaverHold().holds, 2);
        }
        EXPECT_TRUE(CurrentScreenSaverHold().sessionInhibited);
    });
    EXPECT_FALSE(CurrentScreenSaverHold().sessionInhibited);
    EXPECT_EQ(CurrentScreenSaverHold().holds, 0);

    const auto calls = saver.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "Inhibit");
    ASSERT_EQ(calls[0].arguments.size(), 2);
    EXPECT_EQ(calls[0].arguments[0].toString(), "Velmora");
    EXPECT_FALSE(calls[0].arguments[1].toString().isEmpty());
    EXPECT_EQ(calls[1].method, "UnInhibit");
    ASSERT_EQ(calls[1].arguments.size(), 1);
    EXPECT_EQ(calls[1].arguments[0].toUInt(), 4711u);

    desktop.unregisterService("org.freedesktop.ScreenSaver");
    desktop.unregisterObject("/org/freedesktop/ScreenSaver");
    QDBusConnection::disconnectFromBus("fake-desktop");
}

TEST_F(ScreenSaverHoldTest, WithoutADesktopScreenSaverOnlyTheXOneIsHeld) {
    OnWorkerThread([] {
        ScreenSaverHold hold;
        const auto state = CurrentScreenSaverHold();
        EXPECT_TRUE(state.xSuspended);
        EXPECT_FALSE(state.sessionInhibited);
    });
}

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay::InstallForAllTests("640x480x24", false);
    QCoreApplication::setApplicationName("Velmora");
    // The bus is used only once the application object exists (the suite sets its address).
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    return RUN_ALL_TESTS();
}
