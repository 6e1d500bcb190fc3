#pragma once
// When a window inside the recorded one goes away (a slide transition's own window at its end, a
// clip's player window), or the recorded window is redirected to be read, the server exposes what
// was covered, and the office repaints it in two steps: its plain white page first, the slide a
// moment later (10 ms on an idle machine, up to about 270 ms on two busy cores). A grab in
// between is a white flash no viewer saw on a screen. So for a while after an exposure, a grab
// that shows nothing but white is read again until the slide has come: kLongest at most, since a
// slide may be plain white.
//
// Plain logic: the grabber tells it of exposures and of what it read, with the time.
// Thread-safety: none; the grabber's thread.

#include <chrono>

namespace platform {

class RepaintWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kLongest = std::chrono::milliseconds(600);
    static constexpr auto kRetry = std::chrono::milliseconds(5);

    // Something in the recorded window was exposed at `now`.
    void Exposed(Clock::time_point now) { m_until = now + kLongest; }
    // Whether a grab read at `now`, all white or not, is to be read again. A read of something
    // else ends nothing: it may be what the window showed before the office began its repaint.
    bool ReadAgain(bool allWhite, Clock::time_point now) const { return allWhite && now < m_until; }
    bool Watching(Clock::time_point now) const { return now < m_until; }

private:
    Clock::time_point m_until{};
};

}   // namespace platform
