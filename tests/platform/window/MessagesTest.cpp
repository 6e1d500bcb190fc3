// Delivery of registered messages within the process: posts queue, sends wait for the owner
// thread, the owner thread itself is served directly, nested modal loops keep serving, and a
// null or vanished target is a quiet no-op.

#include "platform/window/Messages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace platform;

namespace {

const unsigned int kAdd = RegisterWindowMessage("TEST_ADD-{6A3C1E10-0B8B-4C2B-9C53-2E3E0F4A7A11}");
const unsigned int kNote = RegisterWindowMessage("TEST_NOTE-{0D2F9E51-1C77-4A0E-8F6A-5A0B3D2C9E22}");
const unsigned int kClose = RegisterWindowMessage("TEST_CLOSE-{9B1E2D33-7C44-4D55-8E66-1F7A8B9C0D33}");
const unsigned int kUnhandled = RegisterWindowMessage("TEST_UNHANDLED-{3E4F5A66-2B77-4C88-9D99-0A1B2C3D4E44}");

std::atomic<int> g_handlerCalls{0};   // every handler call of every target

// A window that adds wParam and lParam, counts what it saw, and can close a dialog.
class Target : public MessageTarget {
public:
    explicit Target(QWidget* window) : MessageTarget(window) {}

    std::atomic<int> adds{0};
    std::atomic<int> notes{0};
    std::atomic<bool> ranOnOwner{true};
    std::thread::id owner = std::this_thread::get_id();
    QDialog* dialog = nullptr;
    std::vector<std::pair<WPARAM, LPARAM>> noted;   // owner thread only

protected:
    bool OnRegisteredMessage(unsigned int message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        ++g_handlerCalls;
        if (std::this_thread::get_id() != owner) ranOnOwner = false;
        if (message == kAdd) {
            ++adds;
            result = static_cast<LRESULT>(wParam) + lParam;
            return true;
        }
        if (message == kNote) {
            ++notes;
            noted.emplace_back(wParam, lParam);
            result = 1;
            return true;
        }
        if (message == kClose && dialog) {
            dialog->accept();
            result = 1;
            return true;
        }
        return false;
    }
};

// Runs the event loop until done() or a generous limit; false when the limit came first.
template <typename Done>
bool ProcessUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class MessagesTest : public ::testing::Test {
protected:
    QWidget window;
    std::unique_ptr<Target> target = std::make_unique<Target>(&window);
};

TEST(RegisterWindowMessageTest, SameNameSameNumberAndRangeWithoutDisplay) {
    unsigned int a = RegisterWindowMessage("TEST_SAME-{11111111-2222-3333-4444-555555555555}");
    unsigned int b = RegisterWindowMessage("TEST_SAME-{11111111-2222-3333-4444-555555555555}");
    unsigned int c = RegisterWindowMessage("TEST_OTHER-{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // No display in this test: numbers come from the names, in the registered-message range.
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(MessagesTest, PostIsQueuedUntilTheOwnerRunsItsLoop) {
    ASSERT_NE(target->Handle(), 0u);
    EXPECT_TRUE(PostMessage(target->Handle(), kNote, 3, -4));
    EXPECT_TRUE(PostMessage(target->Handle(), kNote, 5, 6));
    EXPECT_EQ(target->notes, 0);
    ASSERT_TRUE(ProcessUntil([&] { return target->notes == 2; }));
    ASSERT_EQ(target->noted.size(), 2u);
    EXPECT_EQ(target->noted[0], (std::pair<WPARAM, LPARAM>{3, -4}));
    EXPECT_EQ(target->noted[1], (std::pair<WPARAM, LPARAM>{5, 6}));
}

TEST_F(MessagesTest, SendFromTheOwnerThreadCallsTheHandlerDirectly) {
    EXPECT_EQ(SendMessage(target->Handle(), kAdd, 40, 2), 42);
    LRESULT result = 0;
    EXPECT_TRUE(SendMessageTimeout(target->Handle(), kAdd, 1, 2, 200, &result));
    EXPECT_EQ(result, 3);
    EXPECT_EQ(target->adds, 2);
}

TEST_F(MessagesTest, SendFromAnotherThreadWaitsForTheOwnersResult) {
    std::atomic<LRESULT> result{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = SendMessage(target->Handle(), kAdd, 100, 23);
        done = true;
    });
    ASSERT_TRUE(ProcessUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result, 123);
    EXPECT_TRUE(target->ranOnOwner);
}

TEST_F(MessagesTest, UnhandledMessageGivesZero) {
    std::atomic<LRESULT> result{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = SendMessage(target->Handle(), kUnhandled, 1, 1);
        done = true;
    });
    ASSERT_TRUE(ProcessUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result, 0);
}

TEST_F(MessagesTest, SendIsHandledWhileTheOwnerRunsANestedModalLoop) {
    QDialog dialog(&window);
    target->dialog = &dialog;
    std::atomic<LRESULT> sum{0};
    std::atomic<LRESULT> closed{0};
    std::thread worker;
    // Starts the worker once the modal loop runs; the worker's sends are served inside it and
    // its last one ends it.
    QTimer::singleShot(0, &dialog, [&] {
        worker = std::thread([&] {
            sum = SendMessage(target->Handle(), kAdd, 7, 8);
            closed = SendMessage(target->Handle(), kClose, 0, 0);
        });
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    worker.join();
    EXPECT_EQ(sum, 15);
    EXPECT_EQ(closed, 1);
}

TEST_F(MessagesTest, TimedSendGivesUpWhileTheOwnerIsBusyAndTheMessageStillArrives) {
    std::atomic<bool> delivered{true};
    // The owner thread waits for the worker without running its loop: the send cannot be served.
    std::thread worker([&] {
        LRESULT result = 0;
        delivered = SendMessageTimeout(target->Handle(), kAdd, 1, 1, 50, &result);
    });
    worker.join();
    EXPECT_FALSE(delivered);
    ASSERT_TRUE(ProcessUntil([&] { return target->adds == 1; }));
}

TEST_F(MessagesTest, TwoThreadsSendingAtOnceEachGetTheirOwnResults) {
    constexpr int kRounds = 200;
    std::atomic<int> wrong{0};
    std::atomic<int> finished{0};
    auto sender = [&](WPARAM base) {
        for (int i = 0; i < kRounds; ++i)
            if (SendMessage(target->Handle(), kAdd, base, i) != static_cast<LRESULT>(base) + i) ++wrong;
        ++finished;
    };
    std::thread a(sender, 1000), b(sender, 5000);
    ASSERT_TRUE(ProcessUntil([&] { return finished == 2; }));
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(target->adds, 2 * kRounds);
}

TEST_F(MessagesTest, NullAndVanishedTargetsAreQuietNoOps) {
    EXPECT_FALSE(PostMessage(0, kNote, 1, 1));
    EXPECT_EQ(SendMessage(0, kAdd, 1, 1), 0);
    LRESULT result = 99;
    EXPECT_FALSE(SendMessageTimeout(0, kAdd, 1, 1, 100, &result));
    EXPECT_EQ(result, 0);

    const HWND handle = target->Handle();
    target.reset();
    EXPECT_EQ(SendMessage(handle, kAdd, 1, 1), 0);
    std::atomic<LRESULT> fromWorker{99};
    std::thread worker([&] { fromWorker = SendMessage(handle, kAdd, 1, 1); });
    worker.join();
    EXPECT_EQ(fromWorker, 0);
}

TEST_F(MessagesTest, PostedMessagesForADestroyedTargetAreDropped) {
    const int callsBefore = g_handlerCalls;
    EXPECT_TRUE(PostMessage(target->Handle(), kNote, 1, 1));
    target.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(g_handlerCalls, callsBefore);
}

TEST_F(MessagesTest, SenderWaitingOnATargetThatIsDestroyedGetsZero) {
    std::atomic<bool> sending{false};
    std::atomic<bool> done{false};
    std::atomic<LRESULT> result{99};
    std::atomic<bool> delivered{true};
    const HWND handle = target->Handle();
    const int callsBefore = g_handlerCalls;
    std::thread worker([&] {
        sending = true;
        LRESULT r = 99;
        delivered = SendMessageTimeout(handle, kAdd, 1, 1, 60000, &r);
        result = r;
        done = true;
    });
    while (!sending) std::this_thread::yield();
    // Whether the send was queued before this or finds no target at all, it must end with 0 and
    // never reach the handler.
    target.reset();
    ASSERT_TRUE(ProcessUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(delivered);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_handlerCalls, callsBefore);
}

}   // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
