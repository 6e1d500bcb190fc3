#pragma once
// Runs an action once if it is not cancelled within a time-out: frees a call into the office
// that might block forever (the action ends the office, which makes the call fail).
// Thread-safety: construct, cancel and destroy on one thread; the action runs on the
// watchdog's own thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::office {

class Watchdog {
public:
    Watchdog(std::chrono::milliseconds timeout, std::function<void()> action)
        : m_thread([this, timeout, action = std::move(action)] {
              std::unique_lock lock(m_mutex);
              if (m_changed.wait_for(lock, timeout, [this] { return m_cancelled; })) return;
              m_fired = true;
              lock.unlock();
              action();
          }) {}
    ~Watchdog() {
        Cancel();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void Cancel() {
        { std::lock_guard lock(m_mutex); m_cancelled = true; }
        m_changed.notify_all();
    }
    bool Fired() {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_cancelled = false;
    bool m_fired = false;
    std::thread m_thread;   // last: starts once the members above exist
};

}  // namespace platform::office
