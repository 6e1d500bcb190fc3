#pragma once
// Keeps the sound track on the recording's clock. The picture's positions come from the system
// clock (the capture loop's unpaused milliseconds), while the sound device counts samples on a
// clock of its own, which runs a little fast or slow (a few hundred parts per million are
// common: over ten minutes that is several frames). For each buffer about to be written, the
// follower compares the device's sample frames written so far with the recording time, takes
// the highest of that offset in each second (late deliveries only lower it; a device delivering
// in blocks is measured over two of its blocks instead), smooths those over
// a few seconds, and asks for single sample frames to be dropped or repeated
// whenever the smoothed offset has moved more than a few milliseconds from where it stood at the
// start. Corrections are spread thin: at most one frame in a hundred.
//
// The offset at the start (the device's own latency) is kept as it is; only what changes after
// it (the clock's rate, and the edges of pauses, which both sides cut at their own granularity)
// is taken out.
//
// Thread-safety: one thread at a time (the device's callback thread; Reset before the device
// starts).

#include <cstdint>
#include <vector>

class CSoundClockFollower {
public:
    explicit CSoundClockFollower(std::uint32_t sampleRate = 44100) { Reset(sampleRate); }

    // Forgets everything: a new recording at `sampleRate` frames per second.
    void Reset(std::uint32_t sampleRate);

    // For a buffer of `frames` device frames written to the sound track now, when the recording
    // clock reads `elapsedMs` (negative: the clock is not running, nothing is measured): the
    // number of frames to add (positive, repeats) or take out (negative) of this buffer.
    std::int32_t Correction(std::uint32_t frames, std::int64_t elapsedMs);

    // Net frames added so far (repeats less drops).
    std::int64_t Corrected() const { return m_corrected; }

private:
    std::uint32_t m_rate = 44100;
    std::uint64_t m_deviceFrames = 0;   // device frames written, before correction
    double m_measuredSeconds = 0;       // sound time over which offsets were measured
    double m_windowMax = 0;             // highest offset of the current window
    double m_windowSeconds = 0;         // sound time in it so far
    double m_baseline = 0;              // the first window's: the start's offset
    bool m_haveBaseline = false;
    double m_smoothed = 0;   // offset in frames, smoothed
    std::int64_t m_corrected = 0;
    bool m_correcting = false;
    std::int64_t m_lastElapsedMs = 0;   // the recording clock at the last measured buffer
    double m_windowLength = 1.0;        // seconds of sound per window
};

// Copies `frames` frames of `blockAlign` bytes each from `in` to `out`, with `correction`
// single frames repeated (positive) or left out (negative), evenly spread over the buffer.
void ApplyFrameCorrection(const std::uint8_t* in, std::uint32_t frames, std::uint32_t blockAlign,
                          std::int32_t correction, std::vector<std::uint8_t>& out);
