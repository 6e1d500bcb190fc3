/*
 * Keeps recording time as the distance between a movable origin and the time source. Resume shifts
 * that origin later by the length of the pause, and JumpTo shifts it earlier, so a caller holding
 * Origin's result must fetch it again after either.
 */
#include "recorder/FrameClock.h"

#include <utility>

using namespace std::chrono;

FrameClock::FrameClock(TimeSource now) : m_now(std::move(now)) { Start(); }

void FrameClock::Start() {
    m_start = m_now();
    m_pausedTotal = {};
    m_jumped = {};
    m_paused = false;
}

void FrameClock::Pause() {
    if (m_paused) return;
    m_pauseStart = m_now();
    m_paused = true;
}

void FrameClock::Resume() {
    if (!m_paused) return;
    m_pausedTotal += m_now() - m_pauseStart;
    m_paused = false;
}

void FrameClock::JumpTo(std::uint64_t ms) {
    const std::uint64_t now = Milliseconds();
    if (ms > now) m_jumped += milliseconds(ms - now);
}

FrameClock::Instant FrameClock::Origin() const { return m_start + m_pausedTotal - m_jumped; }

std::uint64_t FrameClock::Milliseconds() const {
    const Instant at = m_paused ? m_pauseStart : m_now();
    const auto run = at - Origin();
    return run <= steady_clock::duration::zero() ? 0 : std::uint64_t(duration_cast<milliseconds>(run).count());
}

FrameClock::Instant FrameClock::Deadline(std::uint32_t position, std::uint32_t rate) const {
    return Origin() + milliseconds(PositionStartMs(std::uint64_t(position) + 1, rate));
}

std::uint32_t FrameClock::PositionAt(std::uint64_t ms, std::uint32_t rate) { return std::uint32_t(ms * rate / 1000u); }

// Rounds up, and needs a rate above 0. At 30 fps position 1 starts at 1029 / 30 = 34 ms:
// PositionAt gives 1 for 34 but still 0 for 33.
std::uint64_t FrameClock::PositionStartMs(std::uint64_t position, std::uint32_t rate) {
    return (position * 1000u + rate - 1) / rate;
}
