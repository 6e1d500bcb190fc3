#pragma once
// When a window inside the recorded one goes away (a slide transition's own window at its end, a
// clip's player window), or the recorded window is redirected to be read, the server exposes what
// was covered, and the owner repaints that in two steps: its window's background first (white,
// for the office), its contents a few milliseconds later. A grab in between is a flash no viewer
// saw on a screen. So after such an exposure the picture is held until drawing has settled for
// kQuiet, and for kLongest at most; a change that came meanwhile is reported then.
//
// Plain logic: the grabber tells it what the server reported, with the time.
// Thread-safety: none; the grabber's thread.

#include <chrono>

namespace platform {

class RepaintHold {
public:
    using Clock = std::chrono::steady_clock;
    // The office took about 10 ms from its background to its contents on an idle machine, mostly
    // under 70 ms on two busy cores, and once about 270 ms.
    static constexpr auto kQuiet = std::chrono::milliseconds(400);
    static constexpr auto kLongest = std::chrono::milliseconds(1500);

    // Something in the recorded window was exposed at `now`.
    void Exposed(Clock::time_point now) {
        if (!m_holding) m_heldChange = false;
        m_holding = true;
        m_since = m_lastDrawn = now;
    }

    // Whether to report a change now, given whether the rectangle was drawn since the last call.
    bool Report(bool drawn, Clock::time_point now) {
        if (!m_holding) return drawn;
        if (drawn) {
            m_heldChange = true;
            m_lastDrawn = now;
        }
        if (now - m_lastDrawn < kQuiet && now - m_since < kLongest) return false;
        m_holding = false;
        return m_heldChange;
    }

    bool Holding() const { return m_holding; }

private:
    bool m_holding = false;
    bool m_heldChange = false;
    Clock::time_point m_since{};
    Clock::time_point m_lastDrawn{};
};

}   // namespace platform
