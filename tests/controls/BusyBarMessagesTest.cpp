// The twenty operations as window messages WM_USER+1 to WM_USER+20: sent from another thread
// through the message layer, each runs on the bar's thread, has the method's effect and is
// answered 0.

#include "BusyBarImage.h"

#include "controls/BusyProgressCtrl.h"
#include "controls/BusyProgressMessages.h"
#include "platform/window/Messages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace controls;
using namespace busybar_test;

namespace {

// Sends one message from a thread of its own and serves the bar's thread meanwhile.
platform::LRESULT SendFromWorker(platform::HWND hwnd, unsigned int message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
    std::atomic<bool> done{false};
    platform::LRESULT result = -1;
    std::thread sender([&] {
        result = platform::SendMessage(hwnd, message, wParam, lParam);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sender.join();
    return result;
}

platform::WPARAM W(int v) { return static_cast<platform::WPARAM>(static_cast<unsigned int>(v)); }

struct MessageCase {
    const char* name;
    unsigned int message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
    std::function<void(CBusyProgressCtrl&)> before;   // sets the scene (may be empty)
    std::function<void(CBusyProgressCtrl&)> check;
};

}   // namespace

TEST(BusyBarMessages, NumbersAreWmUserOneToTwenty) {
    const unsigned int numbers[] = {BPM_SETBLOCKCOUNT,       BPM_SETPOSITION,         BPM_SETBLOCKGAP,
                                    BPM_SETSTEPDELAY,        BPM_SETPROGRESSRANGE,    BPM_SETDISPLAYMODE,
                                    BPM_STARTANIMATION,      BPM_STOPANIMATION,       BPM_STEP,
                                    BPM_SETBUSYPATTERN,      BPM_SETFILLSTYLE,        BPM_SETSTEPSPERBLOCK,
                                    BPM_SETBACKGROUNDCOLOUR, BPM_SETBLOCKFILLCOLOUR,  BPM_SETBLOCKEDGECOLOUR,
                                    BPM_SETACTIVEFILLCOLOUR, BPM_SETACTIVEEDGECOLOUR, BPM_RECALCLAYOUT,
                                    BPM_RESETPOSITION,       BPM_FOLLOWSYSBACKGROUND};
    for (unsigned int i = 0; i < 20; ++i) EXPECT_EQ(numbers[i], 0x401 + i);
}

TEST(BusyBarMessages, EachMessageRunsItsOperation) {
    const MessageCase cases[] = {
        {"SetBlockCount",
         BPM_SETBLOCKCOUNT,
         20,
         0,
         {},
         [](auto& b) {
             EXPECT_EQ(b.GetBlockCount(), 20);
             EXPECT_DOUBLE_EQ(b.GetBlockWidth(), 9.25);   // (205 - 20) / 20
         }},
        {"SetPosition", BPM_SETPOSITION, W(-3), 0, {}, [](auto& b) { EXPECT_EQ(b.GetPosition(), -3); }},
        {"SetBlockGap",
         BPM_SETBLOCKGAP,
         5,
         0,
         {},
         [](auto& b) {
             EXPECT_EQ(b.GetBlockGap(), 5);
             EXPECT_DOUBLE_EQ(b.GetBlockWidth(), 15.5);
         }},
        {"SetStepDelay", BPM_SETSTEPDELAY, 250, 0, {}, [](auto& b) { EXPECT_EQ(b.GetStepDelay(), 250); }},
        {"SetProgressRange",
         BPM_SETPROGRESSRANGE,
         W(-100),
         100,
         {},
         [](auto& b) {
             EXPECT_EQ(b.GetRangeLower(), -100);
             EXPECT_EQ(b.GetRangeUpper(), 100);
         }},
        {"SetDisplayMode", BPM_SETDISPLAYMODE, 2, 0, {}, [](auto& b) { EXPECT_EQ(b.GetDisplayMode(), 2); }},
        {"StartAnimation",
         BPM_STARTANIMATION,
         0,
         0,
         {},
         [](auto& b) {
             EXPECT_TRUE(b.HasAnimationWorker());
             EXPECT_TRUE(b.IsRunning());
             b.StopAnimation();
         }},
        {"StopAnimation", BPM_STOPANIMATION, 0, 0, [](auto& b) { b.StartAnimation(); },
         [](auto& b) {
             EXPECT_FALSE(b.HasAnimationWorker());
             EXPECT_FALSE(b.IsRunning());
         }},
        {"Step", BPM_STEP, 0, 0, {}, [](auto& b) { EXPECT_EQ(b.GetPosition(), 1); }},
        {"SetBusyPattern",
         BPM_SETBUSYPATTERN,
         4,
         0,
         {},
         [](auto& b) {
             EXPECT_EQ(b.GetBusyPattern(), 4);
             EXPECT_EQ(b.GetStep(), -1);
         }},
        {"SetFillStyle",
         BPM_SETFILLSTYLE,
         2,
         0,
         {},
         [](auto& b) {
             EXPECT_EQ(b.GetFillStyle(), 2);
             EXPECT_EQ(b.GetTotalSteps(), 50);
         }},
        {"SetStepsPerBlock", BPM_SETSTEPSPERBLOCK, 7, 0, [](auto& b) { b.SetPosition(4); },
         [](auto& b) {
             EXPECT_EQ(b.GetStepsPerBlock(), 7);
             EXPECT_EQ(b.GetPosition(), 0);
         }},
        {"SetBackgroundColour",
         BPM_SETBACKGROUNDCOLOUR,
         RGB(1, 2, 3),
         0,
         {},
         [](auto& b) {
             EXPECT_EQ(b.GetBackgroundColour(), QColor(1, 2, 3));
             EXPECT_EQ(Render(b).pixelColor(19, 4), QColor(1, 2, 3));
         }},
        {"SetBlockFillColour",
         BPM_SETBLOCKFILLCOLOUR,
         RGB(4, 5, 6),
         0,
         {},
         [](auto& b) {
             EXPECT_EQ(b.GetBlockFillColour(), QColor(4, 5, 6));
             EXPECT_EQ(Render(b).pixelColor(30, 4), QColor(4, 5, 6));   // inside plain block 1
         }},
        {"SetBlockEdgeColour",
         BPM_SETBLOCKEDGECOLOUR,
         RGB(7, 8, 9),
         0,
         {},
         [](auto& b) { EXPECT_EQ(b.GetBlockEdgeColour(), QColor(7, 8, 9)); }},
        {"SetActiveFillColour",
         BPM_SETACTIVEFILLCOLOUR,
         RGB(10, 11, 12),
         0,
         {},
         [](auto& b) {
             EXPECT_EQ(b.GetActiveFillColour(), QColor(10, 11, 12));
             EXPECT_EQ(Render(b).pixelColor(10, 4), QColor(10, 11, 12));   // inside lit block 0
         }},
        {"SetActiveEdgeColour",
         BPM_SETACTIVEEDGECOLOUR,
         RGB(13, 14, 15),
         0,
         {},
         [](auto& b) {
             EXPECT_EQ(b.GetActiveEdgeColour(), QColor(13, 14, 15));
             EXPECT_EQ(Render(b).pixelColor(0, 4), QColor(13, 14, 15));
         }},
        {"RecalcLayout", BPM_RECALCLAYOUT, 0, 0, [](auto& b) { EXPECT_EQ(b.GetBlockWidth(), 0.0); },
         [](auto& b) { EXPECT_DOUBLE_EQ(b.GetBlockWidth(), 19.5); }},
        {"ResetPosition", BPM_RESETPOSITION, 0, 0, [](auto& b) { b.SetBusyPattern(4); },
         [](auto& b) {
             EXPECT_EQ(b.GetPosition(), 10);
             EXPECT_EQ(b.GetStep(), -1);
         }},
        {"FollowSystemBackground off",
         BPM_FOLLOWSYSBACKGROUND,
         0,
         0,
         {},
         [](auto& b) { EXPECT_FALSE(b.FollowsSystemBackground()); }},
        {"FollowSystemBackground on", BPM_FOLLOWSYSBACKGROUND, 1, 0,
         [](auto& b) {
             b.FollowSystemBackground(false);
             b.SetBackgroundColour(QColor(1, 1, 1));
         },
         [](auto& b) {
             EXPECT_TRUE(b.FollowsSystemBackground());
             EXPECT_EQ(b.GetBackgroundColour(), QApplication::palette().color(QPalette::Button));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBusyProgressCtrl bar(10, 0);
        bar.resize(205, 8);   // laid out by the operations that lay out, or when rendered
        const platform::HWND hwnd = bar.GetSafeHwnd();
        ASSERT_NE(hwnd, 0u);
        if (c.before) c.before(bar);
        EXPECT_EQ(SendFromWorker(hwnd, c.message, c.wParam, c.lParam), 0);
        c.check(bar);
    }
}

TEST(BusyBarMessages, PostedAndOwnThreadMessagesAreServedToo) {
    CBusyProgressCtrl bar(10, 0);
    const platform::HWND hwnd = bar.GetSafeHwnd();
    EXPECT_EQ(platform::SendMessage(hwnd, BPM_SETPOSITION, 6, 0), 0);   // the owner thread itself
    EXPECT_EQ(bar.GetPosition(), 6);
    ASSERT_TRUE(platform::PostMessage(hwnd, BPM_STEP, 0, 0));
    ASSERT_TRUE(platform::PostMessage(hwnd, BPM_STEP, 0, 0));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bar.GetPosition(), 8);
}

TEST(BusyBarMessages, OtherMessagesAreNotTheBars) {
    CBusyProgressCtrl bar(10, 0);
    platform::LRESULT result = 7;
    EXPECT_FALSE(bar.OnBusyProgressMessage(WM_USER, 0, 0, result));
    EXPECT_FALSE(bar.OnBusyProgressMessage(WM_USER + 21, 0, 0, result));
    EXPECT_EQ(bar.GetPosition(), 0);
}
