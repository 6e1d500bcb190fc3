// Registered messages between processes on a real X server: the same number everywhere, a send
// with time-out that another process answers, answers differently, or never answers.

#include "platform/window/Messages.h"
#include "platform/window/X11TestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <chrono>
#include <string>

using namespace platform;
using x11test::StartHelper;

namespace {

TEST(RemoteMessagesTest, SameNameGivesTheSameNumberInAnotherProcess) {
    const unsigned int here = RegisterWindowMessage(x11test::kHandshakeMessage);
    testsupport::ChildProcess child(
        {testsupport::SelfExecutable(), "--helper", "register", x11test::kHandshakeMessage});
    auto line = child.ReadLine(std::chrono::seconds(60));
    ASSERT_TRUE(line);
    EXPECT_EQ(std::stoul(*line), here);
    EXPECT_EQ(child.Wait(std::chrono::seconds(60)), 0);
}

TEST(RemoteMessagesTest, AnotherProcessAnswersWithItsResult) {
    auto helper = StartHelper("answer", x11test::kHandshakeMessage);
    ASSERT_NE(helper.window, 0u);
    const unsigned int handshake = RegisterWindowMessage(x11test::kHandshakeMessage);
    LRESULT result = 0;
    ASSERT_TRUE(SendMessageTimeout(helper.window, handshake, 0, 0, 5000, &result));
    EXPECT_EQ(result, static_cast<LRESULT>(handshake));

    const unsigned int sum = RegisterWindowMessage(x11test::kSumMessage);
    ASSERT_TRUE(SendMessageTimeout(helper.window, sum, 12, 34, 5000, &result));
    EXPECT_EQ(result, 12034);
    ASSERT_TRUE(SendMessageTimeout(helper.window, sum, 1, -5, 5000, &result));
    EXPECT_EQ(result, 995);
    // SendMessage crosses too, with a time-out of its own.
    EXPECT_EQ(SendMessage(helper.window, sum, 2, 3), 2003);
}

TEST(RemoteMessagesTest, AnotherValueIsAnAnswerButNotTheHandshake) {
    auto helper = StartHelper("other", x11test::kHandshakeMessage);
    ASSERT_NE(helper.window, 0u);
    const unsigned int handshake = RegisterWindowMessage(x11test::kHandshakeMessage);
    LRESULT result = 0;
    ASSERT_TRUE(SendMessageTimeout(helper.window, handshake, 0, 0, 5000, &result));
    EXPECT_EQ(result, 7);
    EXPECT_NE(result, static_cast<LRESULT>(handshake));
}

TEST(RemoteMessagesTest, AHungProcessCostsTheTimeOutAndNoMore) {
    auto helper = StartHelper("hung", x11test::kHandshakeMessage);
    ASSERT_NE(helper.window, 0u);
    const unsigned int handshake = RegisterWindowMessage(x11test::kHandshakeMessage);
    LRESULT result = 99;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendMessageTimeout(helper.window, handshake, 0, 0, 200, &result));
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result, 0);
    // Only an upper bound, and a very generous one: the send must not wait on past its time-out.
    EXPECT_LT(spent, std::chrono::seconds(2));
    helper.process->CloseInput();
    EXPECT_EQ(helper.process->Wait(std::chrono::seconds(60)), 0);
}

TEST(RemoteMessagesTest, AMessageTheWindowDoesNotTakeFromOutsideGivesZeroAtOnce) {
    auto helper = StartHelper("answer", x11test::kHandshakeMessage);
    ASSERT_NE(helper.window, 0u);
    LRESULT result = 99;
    // Answered (true) rather than timed out: the window says which messages it takes.
    EXPECT_TRUE(
        SendMessageTimeout(helper.window, RegisterWindowMessage(x11test::kUnknownMessage), 0, 0, 60000, &result));
    EXPECT_EQ(result, 0);
}

TEST(RemoteMessagesTest, PostReachesAnotherProcess) {
    auto helper = StartHelper("answer", x11test::kHandshakeMessage);
    ASSERT_NE(helper.window, 0u);
    EXPECT_TRUE(PostMessage(helper.window, RegisterWindowMessage(x11test::kPostedMessage), 5, -6));
    auto line = helper.process->ReadLine(std::chrono::seconds(60));
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "posted 5 -6");
}

TEST(RemoteMessagesTest, VanishedWindowsGiveFalseWithoutWaiting) {
    auto helper = StartHelper("answer", x11test::kHandshakeMessage);
    ASSERT_NE(helper.window, 0u);
    helper.process->CloseInput();
    ASSERT_EQ(helper.process->Wait(std::chrono::seconds(60)), 0);
    const unsigned int handshake = RegisterWindowMessage(x11test::kHandshakeMessage);
    LRESULT result = 99;
    EXPECT_FALSE(SendMessageTimeout(helper.window, handshake, 0, 0, 60000, &result));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(PostMessage(helper.window, handshake, 0, 0));
    EXPECT_EQ(SendMessage(helper.window, handshake, 0, 0), 0);
}

TEST(RemoteMessagesTest, AWindowThatTakesNoMessagesAnswersZeroAtOnce) {
    QWidget window;
    const HWND handle = window.winId();
    LRESULT result = 99;
    // Answered, as a window's default handling answers a message it does not know.
    EXPECT_TRUE(SendMessageTimeout(handle, RegisterWindowMessage(x11test::kHandshakeMessage), 0, 0, 60000, &result));
    EXPECT_EQ(result, 0);
}

// The receiving side in this process: a target here answers another process, and once it is
// gone it takes nothing more (the other side is answered 0 at once instead of waiting).
class LocalAnswer : public MessageTarget {
public:
    explicit LocalAnswer(QWidget* window) : MessageTarget(window) {
        AcceptFromOtherProcesses(RegisterWindowMessage(x11test::kSumMessage));
    }

protected:
    bool OnRegisteredMessage(unsigned int message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        result = static_cast<LRESULT>(wParam) + lParam;
        return true;
    }
};

// What the helper's send to our window gave, read while our event loop keeps running.
std::string SendFromAnotherProcess(HWND window, const char* messageName) {
    testsupport::ChildProcess child(
        {testsupport::SelfExecutable(), "--helper", "send", messageName, std::to_string(window), "1", "2"});
    std::optional<std::string> line;
    testsupport::WaitFor([&] {
        line = child.ReadLine(std::chrono::milliseconds(10));
        return line.has_value() || !child.Running();
    });
    return line.value_or("");
}

TEST(RemoteMessagesTest, ATargetHereAnswersAnotherProcessUntilItGoes) {
    QWidget window;
    auto target = std::make_unique<LocalAnswer>(&window);
    const HWND handle = target->Handle();
    EXPECT_EQ(SendFromAnotherProcess(handle, x11test::kSumMessage), "result 1 3");
    target.reset();
    EXPECT_EQ(SendFromAnotherProcess(handle, x11test::kSumMessage), "result 1 0");
}

}   // namespace
