#include "recorder/EncodingQueue.h"

#include <algorithm>
#include <new>

EncodingQueue::EncodingQueue(int width, int height, std::size_t slots, WriteFrame write)
    : m_uses(std::max<std::size_t>(2, slots), 0), m_write(std::move(write)) {
    for (std::size_t i = 0; i < m_uses.size(); ++i) {
        m_slots.push_back(std::make_unique<platform::DibSection>());
        if (!m_slots.back()->Create(width, height)) throw std::bad_alloc();
    }
    m_worker = std::thread([this] { Run(); });
}

EncodingQueue::~EncodingQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

platform::DibSection& EncodingQueue::TakeBitmap() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_taken >= 0) return *m_slots[std::size_t(m_taken)];
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (int(i) != m_latest && m_uses[i] == 0) {
                m_taken = int(i);
                return *m_slots[i];
            }
        }
        m_changed.wait(lock);
    }
}

bool EncodingQueue::IsTaken(const platform::DibSection& bitmap) {
    std::lock_guard lock(m_mutex);
    return m_taken >= 0 && m_slots[std::size_t(m_taken)].get() == &bitmap;
}

void EncodingQueue::Push(std::uint32_t position) {
    {
        std::lock_guard lock(m_mutex);
        if (m_taken < 0) return;
        m_items.push_back({m_taken, position, false});
        ++m_uses[std::size_t(m_taken)];
        m_latest = m_taken;
        m_taken = -1;
    }
    m_changed.notify_all();
}

bool EncodingQueue::PushRepeat(std::uint32_t position) {
    {
        std::lock_guard lock(m_mutex);
        if (m_latest < 0) return false;
        m_items.push_back({m_latest, position, true});
        ++m_uses[std::size_t(m_latest)];
    }
    m_changed.notify_all();
    return true;
}

std::int32_t EncodingQueue::TakeError() {
    std::lock_guard lock(m_mutex);
    const std::int32_t error = m_error;
    m_error = 0;
    return error;
}

void EncodingQueue::Drain() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_items.empty() && !m_busy; });
}

void EncodingQueue::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_items.empty() || m_stop; });
        if (m_items.empty()) return;   // stopped, and everything queued is written
        const Item item = m_items.front();
        m_items.pop_front();
        m_busy = true;
        lock.unlock();
        const std::int32_t result = m_write(*m_slots[std::size_t(item.slot)], item.position, item.unchanged);
        lock.lock();
        m_busy = false;
        --m_uses[std::size_t(item.slot)];
        if (result != 0 && m_error == 0) m_error = result;
        m_changed.notify_all();
    }
}
