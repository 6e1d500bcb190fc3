// The program's X connections on a private X server: one connection per thread, reused; a
// connection of its own apart from it; and the one error handler, which reports each error to
// the caller whose connection it came on (two threads failing at once each see their own) and
// passes the errors of other connections (Qt's) on to the handler installed before ours.

#include "platform/x11/XConnection.h"
#include "support/PrivateDisplay.h"
#include "support/XSession.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

// After Qt and GoogleTest: Xlib's macros would clash with their names.
#include <X11/Xlib.h>

namespace x11 = platform::x11;

namespace {

// A window id no client has: every request on it fails with BadWindow.
constexpr Window kNoWindow = 0x7ffffff0;

// Stands for the handler Qt (or another library) installed before ours.
std::atomic<int> g_otherErrors{0};
std::atomic<Display*> g_otherDisplay{nullptr};
int OtherHandler(Display* display, XErrorEvent* error) {
    if (display == g_otherDisplay.load() && error->error_code == BadWindow) ++g_otherErrors;
    return 0;
}

TEST(XConnectionTest, EachThreadHasOneConnectionThatItsCallsReuse) {
    x11::XDisplay* mine = x11::ThreadDisplay();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(x11::ThreadDisplay(), mine);
    EXPECT_EQ(x11::ThreadXcb(), x11::XcbOf(mine));
    x11::XDisplay* other = nullptr;
    std::thread([&] {
        other = x11::ThreadDisplay();
        EXPECT_EQ(x11::ThreadDisplay(), other);
    }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
    x11::XDisplay* own = x11::OpenConnection();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, mine);
    x11::CloseConnection(own);
}

TEST(XConnectionTest, TwoThreadsFailingAtOnceEachSeeTheirOwnErrorsAndTheRestGoesOn) {
    // A handler installed after ours (as Qt installs its own when its application starts) is
    // put behind ours and gets the errors of connections not ours.
    x11::InitXlib();
    XSetErrorHandler(OtherHandler);
    testsupport::XlibDisplay notOurs;
    ASSERT_TRUE(notOurs.Ok());
    g_otherDisplay.store(notOurs.Get());

    constexpr int kRounds = 200;
    struct Seen {
        int failed = 0, code = 0, clean = 0, falseAlarms = 0;
    };
    Seen seen[3];
    std::barrier start(4);
    auto failing = [&](Seen& s, bool ownConnection) {
        x11::XDisplay* display = ownConnection ? x11::OpenConnection() : x11::ThreadDisplay();
        ASSERT_NE(display, nullptr);
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) {
            {
                x11::ErrorTrap trap(display);
                XMapWindow(display, kNoWindow);
                if (trap.Failed()) ++s.failed;
                if (round == 0) s.code = trap.ErrorCode();
            }
            {
                // A request that succeeds right after: no error of the other thread lands here.
                x11::ErrorTrap trap(display);
                XNoOp(display);
                if (trap.Failed()) ++s.falseAlarms;
                else ++s.clean;
            }
        }
        if (ownConnection) x11::CloseConnection(display);
    };
    std::thread first(failing, std::ref(seen[0]), false);
    std::thread second(failing, std::ref(seen[1]), true);
    // A third thread only ever succeeds while the others fail.
    std::thread quiet([&] {
        x11::XDisplay* display = x11::ThreadDisplay();
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) {
            x11::ErrorTrap trap(display);
            XNoOp(display);
            if (trap.Failed()) ++seen[2].falseAlarms;
            else ++seen[2].clean;
        }
    });
    start.arrive_and_wait();
    // Meanwhile errors on a connection that is not ours.
    for (int round = 0; round < 20; ++round) XMapWindow(notOurs.Get(), kNoWindow);
    XSync(notOurs.Get(), False);
    first.join();
    second.join();
    quiet.join();

    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(seen[t].failed, kRounds) << "thread " << t;
        EXPECT_EQ(seen[t].code, BadWindow) << "thread " << t;
        EXPECT_EQ(seen[t].falseAlarms, 0) << "thread " << t;
    }
    EXPECT_EQ(seen[2].falseAlarms, 0);
    EXPECT_EQ(seen[2].clean, kRounds);
    EXPECT_EQ(g_otherErrors.load(), 20) << "the errors of a connection not ours went astray";
}

TEST(XConnectionTest, QtsOwnHandlerComingLaterStaysBehindOurs) {
    // Qt puts its handler in when its application connects; the next call of ours puts ours
    // back in front, and an error of ours never reaches Qt's.
    int argc = 1;
    char name[] = "x11_connection_test";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    x11::XDisplay* display = x11::ThreadDisplay();
    x11::ErrorTrap trap(display);
    XMapWindow(display, kNoWindow);
    EXPECT_TRUE(trap.Failed());
    EXPECT_EQ(trap.ErrorCode(), BadWindow);
}

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay::InstallForAllTests("640x480x24", false);
    return RUN_ALL_TESTS();
}
