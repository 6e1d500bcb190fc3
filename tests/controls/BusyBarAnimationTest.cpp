// The animation worker: it steps the bar on the bar's own thread at the step delay, stops at
// once when asked (however long the delay), never runs in progress mode, and never outlives
// the bar.

#include "BusyBarImage.h"
#include "support/Wait.h"

#include "controls/BusyProgressCtrl.h"
#include "controls/BusyProgressMessages.h"
#include "platform/window/Messages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

using namespace busybar_test;

TEST(BusyBarAnimation, StartAnimationInProgressModeStartsNothing) {
    CBusyProgressCtrl bar(10, 0);
    bar.SetDisplayMode(2);
    bar.SetPosition(40);
    bar.StartAnimation();
    EXPECT_FALSE(bar.HasAnimationWorker());
    EXPECT_FALSE(bar.IsRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.GetPosition(), 40);
}

TEST(BusyBarAnimation, StopAnimationWithoutWorkerLeavesTheBarIdle) {
    CBusyProgressCtrl bar(10, 0);
    bar.StopAnimation();
    EXPECT_FALSE(bar.HasAnimationWorker());
    EXPECT_FALSE(bar.IsRunning());
}

TEST(BusyBarAnimation, WorkerRunsTheForwardLoopOnTheBarsThread) {
    CBusyProgressCtrl bar(10, 0);
    bar.resize(205, 8);
    bar.RecalcLayout();
    bar.SetStepDelay(5);
    bar.SetBusyPattern(2);
    bar.ResetPosition();
    bar.StartAnimation();
    EXPECT_TRUE(bar.HasAnimationWorker());
    EXPECT_TRUE(bar.IsRunning());

    // The positions the worker's steps reach, read on this (the bar's) thread, stay on the row,
    // and the loop comes round from 9 to 0.
    std::vector<int> seen{bar.GetPosition()};
    bool wrapped = false;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        const int now = bar.GetPosition();
        if (now != seen.back()) {
            wrapped = wrapped || now < seen.back();
            seen.push_back(now);
        }
        return wrapped && seen.size() >= 12;
    }));
    for (int position : seen) {
        EXPECT_GE(position, 0);
        EXPECT_LE(position, 9);
    }
    EXPECT_EQ(LitBlocks(Render(bar), Blocks205()), std::vector<int>{bar.GetPosition()});

    bar.StopAnimation();
    EXPECT_FALSE(bar.HasAnimationWorker());
    EXPECT_FALSE(bar.IsRunning());
    // The worker has ended: a step it posted last is dropped when it arrives.
    const int stopped = bar.GetPosition();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.GetPosition(), stopped);
}

TEST(BusyBarAnimation, GuiThreadHeldUpGetsOneStepAfterwardsNotABurst) {
    CBusyProgressCtrl bar(1000, 0);
    bar.SetStepDelay(10);
    bar.SetBusyPattern(2);
    bar.StartAnimation();
    ASSERT_TRUE(testsupport::WaitFor([&] { return bar.GetPosition() > 0; }));
    QCoreApplication::sendPostedEvents();
    const int before = bar.GetPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // thirty step delays
    QCoreApplication::sendPostedEvents();
    const int advanced = bar.GetPosition() - before;
    EXPECT_GE(advanced, 1);
    EXPECT_LE(advanced, 2);
    bar.StopAnimation();
}

TEST(BusyBarAnimation, StopEndsTheWorkerWithoutWaitingOutTheDelay) {
    CBusyProgressCtrl bar(10, 0);
    bar.SetStepDelay(60'000);
    bar.StartAnimation();
    ASSERT_TRUE(testsupport::WaitFor([&] { return bar.GetPosition() == 1; }));   // the first step comes at once
    const auto before = std::chrono::steady_clock::now();
    bar.StopAnimation();
    // A worker that slept its delay out would hold this for a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    EXPECT_FALSE(bar.IsRunning());
}

TEST(BusyBarAnimation, StartAgainReplacesTheWorkerAndSetDisplayModeStopsIt) {
    CBusyProgressCtrl bar(10, 0);
    bar.SetStepDelay(5);
    bar.StartAnimation();
    bar.StartAnimation();   // ends the first worker, starts a second
    EXPECT_TRUE(bar.IsRunning());
    const int from = bar.GetPosition();
    ASSERT_TRUE(testsupport::WaitFor([&] { return bar.GetPosition() != from; }));

    bar.SetDisplayMode(2);
    EXPECT_FALSE(bar.HasAnimationWorker());
    EXPECT_FALSE(bar.IsRunning());
    bar.StartAnimation();
    EXPECT_FALSE(bar.HasAnimationWorker());
}

TEST(BusyBarAnimation, StartAndStopAtOnceLeaveNoWorkerBehind) {
    // A stop that comes before the new worker has run its first step still ends it.
    CBusyProgressCtrl bar(10, 0);
    bar.SetStepDelay(1);
    for (int i = 0; i < 200; ++i) {
        bar.StartAnimation();
        bar.StopAnimation();
        ASSERT_FALSE(bar.IsRunning());
    }
    const int stopped = bar.GetPosition();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bar.GetPosition(), stopped);
}

// No assertion: what this checks is that nothing touches the bar after it is gone, which
// AddressSanitizer (a use after free) and ThreadSanitizer (a worker left racing the destruction)
// report in the sanitized runs (tools/test-sanitized.sh), failing the test there.
TEST(BusyBarAnimation, BarDestroyedWhileAnimatingTakesItsWorkerWith) {
    for (int i = 0; i < 20; ++i) {
        auto bar = std::make_unique<CBusyProgressCtrl>(10, 0);
        bar->SetStepDelay(1);
        bar->StartAnimation();
        QCoreApplication::processEvents();
        bar.reset();
        QCoreApplication::processEvents();   // steps still queued for the bar go nowhere
    }
}

TEST(BusyBarAnimation, StartAndStopByPostedMessages) {
    CBusyProgressCtrl bar(10, 0);
    bar.SetStepDelay(5);
    const platform::HWND hwnd = bar.GetSafeHwnd();
    ASSERT_TRUE(platform::PostMessage(hwnd, controls::BPM_STARTANIMATION, 0, 0));
    ASSERT_TRUE(testsupport::WaitFor([&] { return bar.GetPosition() >= 3; }));
    ASSERT_TRUE(platform::PostMessage(hwnd, controls::BPM_STOPANIMATION, 0, 0));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !bar.IsRunning(); }));
    EXPECT_FALSE(bar.HasAnimationWorker());
}

TEST(BusyBarAnimation, AnimationAndMessagesFollowANewNativeWindow) {
    QDialog first;
    auto* bar = new CBusyProgressCtrl(10, 0);
    bar->Create(QRect(0, 0, 205, 8), &first, 1051);
    bar->SetStepDelay(5);
    bar->SetBusyPattern(2);
    first.show();
    bar->StartAnimation();
    const platform::HWND before = bar->GetSafeHwnd();
    ASSERT_TRUE(testsupport::WaitFor([&] { return bar->GetPosition() >= 2; }));

    first.close();   // Qt makes the windows again when a closed dialog is shown anew
    first.show();
    const platform::HWND after = bar->GetSafeHwnd();
    ASSERT_NE(after, 0u);
    const int from = bar->GetPosition();
    EXPECT_TRUE(testsupport::WaitFor([&] { return bar->GetPosition() != from; })) << "the animation stopped";
    EXPECT_EQ(platform::SendMessage(after, controls::BPM_STOPANIMATION, 0, 0), 0);
    EXPECT_FALSE(bar->IsRunning());
    EXPECT_NE(after, before);
    // The old handle takes nothing any more.
    EXPECT_EQ(platform::SendMessage(before, controls::BPM_SETPOSITION, 7, 0), 0);
    EXPECT_NE(bar->GetPosition(), 7);
}
