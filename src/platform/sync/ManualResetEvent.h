#pragma once
// An in-process manual-reset event: once set it stays set until reset; waiters wake together.
// Thread-safe.

#include <condition_variable>
#include <mutex>
#include <string>

namespace platform {

class ManualResetEvent {
public:
    explicit ManualResetEvent(std::string name = {}, bool initiallySet = false)
        : m_name(std::move(name)), m_set(initiallySet) {}

    const std::string& Name() const { return m_name; }

    void Set() {
        {
            std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_changed.notify_all();
    }
    void Reset() {
        std::lock_guard lock(m_mutex);
        m_set = false;
    }
    bool IsSet() const {
        std::lock_guard lock(m_mutex);
        return m_set;
    }
    // True when the event was (or became) set within timeoutMs.
    bool Wait(unsigned int timeoutMs) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_set; });
    }

private:
    std::string m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set;
};

}   // namespace platform
