#include "support/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <thread>

namespace testsupport {
namespace {

void RunEventsOnce() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}   // namespace

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        RunEventsOnce();
    }
    return true;
}

void RunEventsFor(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) RunEventsOnce();
}

}   // namespace testsupport
