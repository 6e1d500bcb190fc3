// The sound track's clock follower against a device whose clock runs fast or slow: a simulated
// device delivers 1000-frame buffers on its own clock, late by a latency and a jitter, while
// the recording clock counts milliseconds on the system's; pauses are cut by both at their own
// granularity; a busy machine delays deliveries now and then. The written sound (device frames
// plus corrections) must keep to the recording time as it stood at the start, the corrections
// spread thin.

#include "audio/SoundClockFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Pause {
    double from, to;   // seconds of the device's time
};

struct DeviceCase {
    const char* name;
    double ppm;   // how fast the device's clock runs
    std::vector<Pause> pauses;
    double minutes;
    bool stalls = false;   // every 7 s nothing is delivered for 150 ms, then all at once
};

struct Outcome {
    double worstAfterSettleMs = 0;   // |written - recording time - start offset|, after settling
    double endMs = 0;                // the same at the last buffer
    double uncorrectedEndMs = 0;     // what the device's frames alone would give
    std::int32_t largestStep = 0;
};

constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kFrames = 1000;

Outcome Simulate(const DeviceCase& c) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(0.0, 0.008);
    CSoundClockFollower follower(kRate);
    const double pictureStart = 0.03;   // the picture's clock starts after the device
    const double latency = 0.012;
    // The picture sees a pause begin and end a little after the button (its next pass).
    auto pausedBefore = [&](double t, bool& inPause, bool& pictureCounts) {
        double paused = 0;
        inPause = false;
        pictureCounts = t >= pictureStart;
        for (const Pause& p : c.pauses) {
            const double from = p.from + 0.02, to = p.to + 0.035;
            if (t >= p.from && t < p.to) inPause = true;
            if (t >= from && t < to) pictureCounts = false;
            if (t >= to) paused += to - from;
        }
        return paused;
    };
    Outcome out;
    std::uint64_t written = 0, device = 0;
    bool haveStart = false;
    double startOffset = 0, uncorrectedStart = 0;
    double lastEvent = 0;
    for (const Pause& p : c.pauses) lastEvent = std::max(lastEvent, p.to);
    const std::uint64_t buffers = std::uint64_t(c.minutes * 60 * kRate / kFrames);
    for (std::uint64_t k = 0; k < buffers; ++k) {
        const double filled = double(k + 1) * kFrames / (kRate * (1 + c.ppm * 1e-6));
        double delivered = filled + latency + jitter(random);
        if (c.stalls) {
            const double into = std::fmod(filled, 7.0);
            if (filled > 7 && into < 0.15) delivered = std::max(delivered, filled - into + 0.15 + latency);
        }
        bool inPause = false, counts = false;
        const double paused = pausedBefore(delivered, inPause, counts);
        if (inPause) continue;   // the callback hands it back unwritten
        const std::int64_t elapsedMs =
            counts ? std::int64_t(std::floor((delivered - pictureStart - paused) * 1000)) : -1;
        const std::int32_t step = follower.Correction(kFrames, elapsedMs);
        out.largestStep = std::max(out.largestStep, std::abs(step));
        device += kFrames;
        written += std::uint64_t(std::int64_t(kFrames) + step);
        if (elapsedMs < 0) continue;
        // Measured where the buffer's last frame was taken, free of the delivery's jitter.
        bool fillPaused = false, fillCounts = false;
        const double fillPausedBefore = pausedBefore(filled, fillPaused, fillCounts);
        if (!fillCounts || fillPaused) continue;
        const double recorded = (filled - pictureStart - fillPausedBefore) * kRate;
        const double offset = double(written) - recorded;
        const double uncorrected = double(device) - recorded;
        if (!haveStart && delivered > 1.0) {
            haveStart = true;
            startOffset = offset;
            uncorrectedStart = uncorrected;
        }
        if (!haveStart) continue;
        const double errorMs = (offset - startOffset) * 1000 / kRate;
        if (delivered > 10 && delivered > lastEvent + 10)
            out.worstAfterSettleMs = std::max(out.worstAfterSettleMs, std::abs(errorMs));
        out.endMs = errorMs;
        out.uncorrectedEndMs = (uncorrected - uncorrectedStart) * 1000 / kRate;
    }
    return out;
}

class SoundClockFollowerTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(SoundClockFollowerTest, TheSoundKeepsToTheRecordingClock) {
    const DeviceCase& c = GetParam();
    const Outcome out = Simulate(c);
    RecordProperty("end difference ms", std::to_string(out.endMs));
    // The fault is there to mend: more than a frame at 30 fps without the follower (the
    // 300 ppm cases over ten minutes, the larger ones sooner).
    EXPECT_GT(std::abs(out.uncorrectedEndMs), 33.0);
    // Well within a frame at every rate the recorder offers (1000 fps aside); the 3000 ppm cases
    // lag most (their smoothing trails a steep drift).
    EXPECT_LT(out.worstAfterSettleMs, 10.0);
    EXPECT_LT(std::abs(out.endMs), 10.0);
    // Single frames, at most one in a hundred.
    EXPECT_LE(out.largestStep, std::int32_t(kFrames / 100));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, SoundClockFollowerTest,
    ::testing::Values(DeviceCase{"Fast300ppm", 300, {}, 10}, DeviceCase{"Slow300ppm", -300, {}, 10},
                      DeviceCase{"Fast3000ppm", 3000, {}, 2}, DeviceCase{"Slow3000ppm", -3000, {}, 2},
                      DeviceCase{"FastWithPauses", 3000, {{20, 23.01}, {40, 40.5}, {41, 47.3}}, 2},
                      DeviceCase{"SlowWithPauses", -3000, {{5, 5.2}, {30, 31.7}}, 2},
                      DeviceCase{"FastWithStalls", 3000, {}, 2, true},
                      DeviceCase{"SlowWithStallsAndPauses", -3000, {{0.9, 1.3}, {30, 31.7}}, 2, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SoundClockFollowerStill, NothingIsCorrectedWithoutARunningClockOrOnTheSameClock) {
    CSoundClockFollower follower(kRate);
    for (int k = 0; k < 5000; ++k) EXPECT_EQ(follower.Correction(kFrames, -1), 0);
    // A device on the recording's own clock, delivered with jitter.
    follower.Reset(kRate);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(0.0, 0.008);
    for (int k = 0; k < 26000; ++k) {
        const double delivered = double(k + 1) * kFrames / kRate + 0.01 + jitter(random);
        follower.Correction(kFrames, std::int64_t(delivered * 1000));
    }
    EXPECT_EQ(follower.Corrected(), 0);

    // The same clock, delivered in blocks of two seconds (all of a block at its end, as a sound
    // server with a long latency gives it): the blocks are not taken for a clock running slow.
    follower.Reset(kRate);
    for (int k = 0; k < 26000; ++k) {
        const double filled = double(k + 1) * kFrames / kRate;
        const double delivered = std::ceil(filled / 2.0) * 2.0 + 0.01 + jitter(random) / 8;
        follower.Correction(kFrames, std::int64_t(delivered * 1000));
    }
    EXPECT_EQ(follower.Corrected(), 0);
}

struct Spread {
    std::int32_t correction;
    std::vector<int> frames;   // the frames of 0..9 that come out
};

TEST(ApplyFrameCorrection, SingleFramesRepeatedOrLeftOutEvenlySpread) {
    const std::vector<Spread> cases = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {1, {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9}},
        {-1, {0, 1, 2, 3, 4, 6, 7, 8, 9}},   {2, {0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9}},
        {-2, {0, 1, 3, 4, 5, 6, 8, 9}},
    };
    for (const Spread& c : cases) {
        SCOPED_TRACE(c.correction);
        // Four bytes a frame, each frame's bytes its number and a marker.
        std::vector<std::uint8_t> in;
        for (int f = 0; f < 10; ++f) in.insert(in.end(), {std::uint8_t(f), 0xA5, std::uint8_t(f), 0x5A});
        std::vector<std::uint8_t> out;
        ApplyFrameCorrection(in.data(), 10, 4, c.correction, out);
        ASSERT_EQ(out.size(), c.frames.size() * 4);
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(out[4 * i], c.frames[i]) << "frame " << i;
            EXPECT_EQ(out[4 * i + 1], 0xA5);
            EXPECT_EQ(out[4 * i + 2], c.frames[i]);
            EXPECT_EQ(out[4 * i + 3], 0x5A);
        }
    }
}

}   // namespace
