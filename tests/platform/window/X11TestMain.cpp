// Main of the X11 window-layer tests. Runs the tests on a private display, or, when started
// with --helper, acts as the other process those tests talk to.

#include "platform/window/Messages.h"
#include "platform/window/X11TestSupport.h"
#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

using namespace platform;

namespace {

// Answers the tests' messages the way its mode says:
//   answer: the message's own number; other: 7; sum: wParam * 1000 + lParam for kSumMessage;
//   a posted kPostedMessage is echoed on standard output as "posted W L".
class HelperTarget : public MessageTarget {
public:
    HelperTarget(QWidget* window, std::string mode, unsigned int message)
        : MessageTarget(window), m_mode(std::move(mode)), m_message(message) {
        AcceptFromOtherProcesses(m_message);
        AcceptFromOtherProcesses(RegisterWindowMessage(x11test::kSumMessage));
        AcceptFromOtherProcesses(RegisterWindowMessage(x11test::kPostedMessage));
    }

protected:
    bool OnRegisteredMessage(unsigned int message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == RegisterWindowMessage(x11test::kSumMessage)) {
            result = static_cast<LRESULT>(wParam) * 1000 + lParam;
            return true;
        }
        if (message == RegisterWindowMessage(x11test::kPostedMessage)) {
            std::printf("posted %lu %ld\n", static_cast<unsigned long>(wParam), static_cast<long>(lParam));
            std::fflush(stdout);
            return true;
        }
        if (message != m_message) return false;
        result = m_mode == "other" ? 7 : static_cast<LRESULT>(m_message);
        return true;
    }

private:
    std::string m_mode;
    unsigned int m_message;
};

int RunHelper(int argc, char** argv) {
    const std::string mode = argv[2];
    const std::string name = argc > 3 ? argv[3] : "";
    if (mode == "register") {
        std::printf("%u\n", RegisterWindowMessage(name));
        return 0;
    }
    if (mode == "send" && argc > 6) {   // send NAME WINDOW W L: prints "result DELIVERED VALUE"
        LRESULT result = 0;
        bool delivered = SendMessageTimeout(std::stoul(argv[4]), RegisterWindowMessage(name), std::stoul(argv[5]),
                                            std::stol(argv[6]), 5000, &result);
        std::printf("result %d %ld\n", delivered ? 1 : 0, static_cast<long>(result));
        return 0;
    }
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("helper window");
    auto target = std::make_unique<HelperTarget>(&window, mode, RegisterWindowMessage(name));
    std::printf("window %lu\n", target->Handle());
    std::fflush(stdout);
    if (mode == "hung") {
        // Never back to the event loop: requests pile up unanswered until the test lets go.
        char c;
        while (read(0, &c, 1) > 0) {}
        return 0;
    }
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (read(0, buffer, sizeof buffer) <= 0) app.quit();
    });
    return app.exec();
}

class QtApplicationEnvironment : public ::testing::Environment {
public:
    QtApplicationEnvironment(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}
    void SetUp() override { m_app = std::make_unique<QApplication>(m_argc, m_argv); }
    // Before the display goes: Qt ends the process when its display vanishes under it.
    void TearDown() override { m_app.reset(); }

private:
    int& m_argc;
    char** m_argv;
    std::unique_ptr<QApplication> m_app;
};

}   // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--helper") == 0) return RunHelper(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication::setApplicationName(x11test::kApplicationName);
    testsupport::PrivateDisplay::InstallForAllTests();
    static int qtArgc = 1;
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment(qtArgc, argv));
    return RUN_ALL_TESTS();
}
