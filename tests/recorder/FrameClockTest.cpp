// The recording's clock, driven by a time source of the test's own: positions at rates that
// divide 1000 and at rates that do not, pauses left out (and adding up), jumps ahead, and the
// deadline at which each position ends. No real time passes.

#include "recorder/FrameClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

enum class Act { None, Start, Pause, Resume, JumpTo };

struct Step {
    std::int64_t advanceMs;   // the time source moves on by this much first
    Act act;
    std::uint64_t jumpToMs;    // for JumpTo
    std::uint64_t ms;          // then: the recording's time,
    std::uint32_t position;    // its position,
    std::int64_t deadlineMs;   // and when that position ends, on the time source
};

struct Case {
    const char* name;
    std::uint32_t rate;
    std::vector<Step> steps;
};

const std::vector<Case> kCases{
    {"FivePerSecondStepsOf200ms",
     5,
     {{0, Act::None, 0, 0, 0, 200},
      {199, Act::None, 0, 199, 0, 200},
      {1, Act::None, 0, 200, 1, 400},
      {200, Act::None, 0, 400, 2, 600}}},
    {"ThirtyPerSecondIsExactNotEvery33ms",
     30,
     {{33, Act::None, 0, 33, 0, 34},
      {1, Act::None, 0, 34, 1, 67},
      {19966, Act::None, 0, 20000, 600, 20034},
      {-1, Act::None, 0, 19999, 599, 20000}}},
    {"TwentyNinePerSecondPositionsBeginOnTheirFirstWholeMillisecond",
     29,
     {{34, Act::None, 0, 34, 0, 35},
      {1, Act::None, 0, 35, 1, 69},
      {965, Act::None, 0, 1000, 29, 1035},
      {59000, Act::None, 0, 60000, 1740, 60035}}},
    {"PausedTimeIsLeftOutAndAddsUp",
     25,
     {{3000, Act::Pause, 0, 3000, 75, 3040},
      {10000, Act::None, 0, 3000, 75, 3040},
      {0, Act::Resume, 0, 3000, 75, 13040},
      {1000, Act::Pause, 0, 4000, 100, 14040},
      {0, Act::Pause, 0, 4000, 100, 14040},   // a second pause changes nothing
      {5000, Act::Resume, 0, 4000, 100, 19040},
      {0, Act::Resume, 0, 4000, 100, 19040},   // nor a resume without a pause
      {40, Act::None, 0, 4040, 101, 19080}}},
    {"AJumpMovesTheRecordingAheadAtOnce",
     30,
     {{500, Act::JumpTo, 4000, 4000, 120, 534},
      {10, Act::None, 0, 4010, 120, 534},
      {0, Act::JumpTo, 1000, 4010, 120, 534},   // a moment already passed
      {24, Act::None, 0, 4034, 121, 567},
      {0, Act::Pause, 0, 4034, 121, 567},
      {1000, Act::Resume, 0, 4034, 121, 1567},
      {0, Act::JumpTo, 9000, 9000, 270, 1568}}},
    {"StartForgetsPausesAndJumps",
     10,
     {{100, Act::JumpTo, 5000, 5000, 50, 100 - 5000 + 5100},
      {200, Act::Start, 0, 0, 0, 400},
      {50, Act::None, 0, 50, 0, 400}}},
};

class FrameClockTable : public ::testing::TestWithParam<Case> {};

TEST_P(FrameClockTable, FollowsItsTimeSource) {
    const Case& c = GetParam();
    const FrameClock::Instant epoch{seconds(1000)};
    FrameClock::Instant now = epoch;
    FrameClock clock([&now] { return now; });
    bool paused = false;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        now += milliseconds(step.advanceMs);
        switch (step.act) {
        case Act::None: break;
        case Act::Start: clock.Start(); break;
        case Act::Pause: clock.Pause(); break;
        case Act::Resume: clock.Resume(); break;
        case Act::JumpTo: clock.JumpTo(step.jumpToMs); break;
        }
        if (step.act == Act::Pause || step.act == Act::Resume || step.act == Act::Start)
            paused = step.act == Act::Pause;
        EXPECT_EQ(clock.Paused(), paused);
        EXPECT_EQ(clock.Milliseconds(), step.ms);
        EXPECT_EQ(clock.Position(c.rate), step.position);
        EXPECT_EQ(duration_cast<milliseconds>(clock.Deadline(clock.Position(c.rate), c.rate) - epoch).count(),
                  step.deadlineMs);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameClockTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

// Each position begins where the one before it ends, at every rate the settings offer, over a
// whole hour: no position is skipped and none is handed out twice.
TEST(FrameClock, PositionsTileTheRecordingAtEveryRate) {
    for (std::uint32_t rate : {5u, 10u, 15u, 20u, 25u, 29u, 30u}) {
        SCOPED_TRACE(rate);
        for (std::uint64_t position = 0; position < 3600u * rate; ++position) {
            const std::uint64_t begins = FrameClock::PositionStartMs(position, rate);
            ASSERT_EQ(FrameClock::PositionAt(begins, rate), position);
            if (begins > 0) {
                ASSERT_EQ(FrameClock::PositionAt(begins - 1, rate), position - 1);
            }
        }
        EXPECT_EQ(FrameClock::PositionAt(3600000, rate), 3600u * rate);
    }
}

}   // namespace
