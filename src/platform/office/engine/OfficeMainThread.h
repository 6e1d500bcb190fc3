#pragma once
// Runs work on the office's own main thread. Calls that reach the office over the connection
// run on its worker threads; calls that rebuild its user interface (hiding toolbars, starting a
// windowed show) are not safe there: they raced the office's own drawing and crashed it, or
// waited a minute for an event only the main thread would see. The office hands its main thread
// to a callback of ours, and every call made from inside that callback runs on it.
//
// Thread-safety: any thread; the work runs on a connection thread of this process while the
// office's main thread waits for it, so it must not wait for the office's events itself.

#include <chrono>
#include <functional>
#include <string>

namespace platform::office {

class OfficeSession;

// Runs work inside the office's main thread and waits for it (at most timeout, then our office
// is ended). Rethrows what the work threw; throws OfficeError on time-out or when the office
// has gone.
void RunInOfficeMainThread(OfficeSession& session, const std::string& doing, std::chrono::milliseconds timeout,
                           std::function<void()> work);

}   // namespace platform::office
