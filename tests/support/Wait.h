#pragma once
// Waiting in tests: for a condition, with a generous deadline, while Qt's events run (when
// there is an application object), never for a fixed time where a condition can be asked.

#include <chrono>
#include <functional>

namespace testsupport {

// Runs Qt's events until condition holds or the time-out passed; returns the condition.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(60));
// Runs Qt's events for a while (for what has no condition to wait for: that nothing happens).
void RunEventsFor(std::chrono::milliseconds time);

}   // namespace testsupport
