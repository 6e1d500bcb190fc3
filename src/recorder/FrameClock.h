#pragma once
// The recording's clock: how long the recording has run (pauses left out, jumps added), the
// stream position that time falls in, and the moment on the time source at which the next
// position begins. Real time drives it in the capture loop; a render run jumps it ahead over
// still stretches; a test drives it by hand.
//
// Positions are exact at every rate: the position holding `ms` milliseconds is ms * rate / 1000,
// and a position begins at the first whole millisecond that falls in it (a whole-millisecond
// interval, 33 ms at 30 fps, would hand out positions faster than the file plays them).
//
// Thread-safety: one thread, the capture loop's.

#include <chrono>
#include <cstdint>
#include <functional>

class FrameClock {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using TimeSource = std::function<Instant()>;

    explicit FrameClock(TimeSource now = [] { return std::chrono::steady_clock::now(); });

    // The recording's time 0 is now; pauses and jumps so far are forgotten.
    void Start();
    // From now until Resume the recording's time stands still. A second Pause changes nothing.
    void Pause();
    void Resume();
    bool Paused() const { return m_paused; }
    // The recording's time moves ahead to `ms` at once; a moment already passed changes nothing.
    void JumpTo(std::uint64_t ms);

    // The recording's time now, in whole milliseconds (while paused: when the pause began).
    std::uint64_t Milliseconds() const;
    std::uint32_t Position(std::uint32_t rate) const { return PositionAt(Milliseconds(), rate); }
    // When `position` has ended, on the time source: the next position's start.
    Instant Deadline(std::uint32_t position, std::uint32_t rate) const;
    // The time source's moment that was the recording's time 0, pauses and jumps counted in.
    Instant Origin() const;

    static std::uint32_t PositionAt(std::uint64_t ms, std::uint32_t rate);
    static std::uint64_t PositionStartMs(std::uint64_t position, std::uint32_t rate);

private:
    TimeSource m_now;
    Instant m_start{};
    Instant m_pauseStart{};
    std::chrono::steady_clock::duration m_pausedTotal{};   // left out: the pauses so far
    std::chrono::steady_clock::duration m_jumped{};        // added: the jumps so far
    bool m_paused = false;
};
