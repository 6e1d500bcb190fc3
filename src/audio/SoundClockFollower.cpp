#include "audio/SoundClockFollower.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Offsets in the first half second are left out (the device settles).
constexpr double kSettleSeconds = 0.5;
// Offsets are taken as the highest of each window of this much sound, and smoothed with this
// time constant: long against a late delivery, short against the drift (0.3 ms a second at
// 300 ppm).
constexpr double kWindowSeconds = 1.0;
constexpr double kSmoothingSeconds = 1.0;
// A device that delivers in blocks (a sound server with a long latency gives seconds at once)
// is measured over windows of at least two of its blocks, so that each holds the end of one, at
// most this long.
constexpr double kLongestWindowSeconds = 8.0;
// Corrections start when the offset has moved this far and stop when it is back within the
// second figure: far below a frame at every rate the recorder offers.
constexpr double kStartSeconds = 0.002;
constexpr double kStopSeconds = 0.0005;
// At most one frame in this many is dropped or repeated.
constexpr std::uint32_t kThinness = 100;

}   // namespace

void CSoundClockFollower::Reset(std::uint32_t sampleRate) {
    m_rate = sampleRate == 0 ? 1 : sampleRate;
    m_deviceFrames = 0;
    m_measuredSeconds = 0;
    m_windowMax = 0;
    m_windowSeconds = 0;
    m_baseline = 0;
    m_haveBaseline = false;
    m_smoothed = 0;
    m_corrected = 0;
    m_correcting = false;
    m_lastElapsedMs = 0;
    m_windowLength = kWindowSeconds;
}

std::int32_t CSoundClockFollower::Correction(std::uint32_t frames, std::int64_t elapsedMs) {
    m_deviceFrames += frames;
    if (elapsedMs < 0 || frames == 0) return 0;

    // Positive: the device has given more than the recording time holds. A buffer delivered late
    // (a busy machine, a stalled sound server) only lowers it; so each window's highest offset,
    // the one delivered soonest, is the one measured.
    const double offset = double(m_deviceFrames) - double(elapsedMs) * m_rate / 1000.0;
    const double seconds = double(frames) / m_rate;
    // The longest wait between deliveries (the first from the clock's start) sets the window.
    const double wait = double(std::max<std::int64_t>(0, elapsedMs - m_lastElapsedMs)) / 1000.0;
    m_lastElapsedMs = elapsedMs;
    m_windowLength = std::min(kLongestWindowSeconds, std::max(m_windowLength, 2 * wait));
    m_measuredSeconds += seconds;
    if (m_measuredSeconds <= kSettleSeconds) return 0;
    m_windowMax = m_windowSeconds == 0 ? offset : std::max(m_windowMax, offset);
    m_windowSeconds += seconds;
    if (m_windowSeconds >= m_windowLength) {
        const double measured = m_windowMax;
        m_windowSeconds = 0;
        if (!m_haveBaseline) {
            // The first window's: the start's offset (the device's own latency), kept as it is.
            m_baseline = measured;
            m_smoothed = measured;
            m_haveBaseline = true;
        } else {
            const double weight = 1.0 - std::exp(-m_windowLength / kSmoothingSeconds);
            m_smoothed += (measured - m_smoothed) * weight;
        }
    }
    if (!m_haveBaseline) return 0;

    // Frames the sound track should have gained (negative: lost) against what the device gave.
    const double wanted = m_baseline - m_smoothed;
    const double gap = wanted - double(m_corrected);
    const double gapSeconds = std::abs(gap) / m_rate;
    // Measured over blocks, an offset is only known to within one of the device's buffers (a
    // block's end falls anywhere in the buffer that was filling): less does not count.
    const double start = m_windowLength > kWindowSeconds ? std::max(kStartSeconds, seconds) : kStartSeconds;
    if (!m_correcting && gapSeconds > start) m_correcting = true;
    if (m_correcting && gapSeconds < kStopSeconds) m_correcting = false;
    if (!m_correcting) return 0;

    const std::int64_t most = std::max<std::int64_t>(1, frames / kThinness);
    const std::int64_t step = std::min<std::int64_t>(most, std::llround(std::abs(gap)));
    const std::int32_t correction = std::int32_t(gap > 0 ? step : -step);
    m_corrected += correction;
    return correction;
}

void ApplyFrameCorrection(const std::uint8_t* in, std::uint32_t frames, std::uint32_t blockAlign,
                          std::int32_t correction, std::vector<std::uint8_t>& out) {
    const std::uint32_t count = std::min<std::uint32_t>(std::uint32_t(std::abs(correction)), frames);
    out.resize(std::size_t(frames + (correction > 0 ? count : 0) - (correction < 0 ? count : 0)) * blockAlign);
    std::uint8_t* to = out.data();
    std::uint32_t from = 0;
    // The k-th touched frame is the middle one of the k-th of `count` equal stretches.
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t at = std::uint32_t((std::uint64_t(2 * k + 1) * frames) / (2 * std::uint64_t(count)));
        const std::size_t run = std::size_t(at - from) * blockAlign;
        std::memcpy(to, in + std::size_t(from) * blockAlign, run);
        to += run;
        if (correction > 0) {
            // The frame at `at` twice.
            std::memcpy(to, in + std::size_t(at) * blockAlign, blockAlign);
            to += blockAlign;
            from = at;
        } else {
            from = at + 1;   // the frame at `at` left out
        }
    }
    const std::size_t rest = std::size_t(frames - from) * blockAlign;
    std::memcpy(to, in + std::size_t(from) * blockAlign, rest);
}
