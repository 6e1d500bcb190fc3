#pragma once
// A render run's schedule: the next moment of the recording at which the show goes on by itself
// (a slide's end, a timed click step), given only where everything until then is known to stand
// still. While the screen shows nothing new, the capture loop may jump its clock to that moment,
// store the positions it skipped as repeats, and ask for the show to go on at once; the show's
// schedule, reading that clock, then moves on as it would have at that moment. Without a moment
// the recording runs in real time.
//
// The container schedules (from the show's schedule, once the slide's transition and effects are
// over); the capture loop asks; the container takes the request.
//
// Thread-safety: lock-free; the main thread schedules and takes requests, the capture thread
// reads the moment and asks. The recording's one schedule is g_recording.Render.

#include <atomic>
#include <cstdint>

class RenderSchedule {
public:
    // Still until `momentMs` of the recording, when the show goes on. Replaces an earlier moment.
    void ScheduleStillUntil(std::int64_t momentMs) { m_stillUntil.store(momentMs); }
    // Nothing known to be still: real time.
    void Clear() { m_stillUntil.store(-1); }
    // The moment, or -1.
    std::int64_t StillUntil() const { return m_stillUntil.load(); }

    // The capture loop has jumped to the moment: the show is to go on now. Clears the moment.
    void RequestAdvance() {
        m_stillUntil.store(-1);
        m_advance.store(true);
    }
    // True once per request.
    bool TakeAdvanceRequest() { return m_advance.exchange(false); }

    // Back to nothing scheduled, nothing asked (a recording's start).
    void Reset() {
        Clear();
        m_advance.store(false);
    }

private:
    std::atomic<std::int64_t> m_stillUntil{-1};
    std::atomic<bool> m_advance{false};
};
