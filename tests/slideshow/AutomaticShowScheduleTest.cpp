// The schedule of a show that runs by itself, without an office or real time: each step's moment
// and each slide's end by the rule, stored click times, late steps, slides that came another way.

#include "slideshow/AutomaticShowSchedule.h"

#include <gtest/gtest.h>

namespace {

constexpr double kNone = -1;

struct PlanCase {
    const char* name;
    SlideClickSteps slide;
    std::vector<double> steps;   // expected moments
    double end;
};

class ClickStepPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ClickStepPlanTest, StepsAndEndFollowTheRule) {
    const PlanCase& c = GetParam();
    const ClickStepPlan plan(c.slide);
    ASSERT_EQ(plan.StepMoments().size(), c.steps.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i)
        EXPECT_NEAR(plan.StepMoments()[i], c.steps[i], 1e-9) << "step " << i + 1;
    EXPECT_NEAR(plan.EndMoment(), c.end, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Slides, ClickStepPlanTest,
    ::testing::Values(PlanCase{"NoSteps", {4, 0, {}, {}}, {}, 4},
                      PlanCase{"NoStepsLongTransition", {1, 2, {}, {}}, {}, 2},
                      // k steps at i*T/(k+1).
                      PlanCase{"ThreeInstantStepsOfFour", {4, 0, {0.001, 0.001, 0.001}, {}}, {1, 2, 3}, 4},
                      PlanCase{"ThreeInstantStepsOfThree", {3, 0, {0, 0, 0}, {}}, {0.75, 1.5, 2.25}, 3},
                      // Never before the transition has ended.
                      PlanCase{"AfterTheTransition", {3, 2, {0.5}, {}}, {2}, 3},
                      PlanCase{"TransitionShorterThanTheStep", {4, 2, {0.5}, {}}, {2}, 4},
                      // Never before the step before has ended; the slide waits for the last effects.
                      PlanCase{"LongEffectsPushTheNext", {2, 0, {1.5, 1.5}, {}}, {2.0 / 3, 2.0 / 3 + 1.5}, 2.0 / 3 + 3},
                      // Stored click times count from the end of the effects before them.
                      PlanCase{"StoredDelays", {10, 1, {0.5, 0.5}, {2, 0}}, {3, 3.5}, 10},
                      PlanCase{"StoredAndPlainMixed", {6, 0, {0, 0}, {kNone, 5}}, {2, 7}, 7},
                      // Nonsense values count as nothing.
                      PlanCase{"NegativeTimes", {-3, -1, {-2}, {}}, {0}, 0}),
    [](const ::testing::TestParamInfo<PlanCase>& test) { return std::string(test.param.name); });

// The test deck's own plans: three bullets at T, a fly-in of 0.5 s after a 2 s transition, a
// plain slide.
std::vector<std::optional<ClickStepPlan>> DeckPlans(double seconds) {
    return {ClickStepPlan({seconds, 0, {0.001, 0.001, 0.001}, {}}), ClickStepPlan({seconds, 2, {0.5}, {}}),
            ClickStepPlan({seconds, 0, {}, {}})};
}

struct Expected {
    double at;
    AutomaticShowSchedule::Advance advance;
};

// The deck on a clock that ticks in frames of 0.1 s: what is due comes at the first tick at or
// after its moment, one thing per tick, and the show's length is the sum of its slides.
TEST(AutomaticShowSchedule, TheDeckOnAFrameClock) {
    using A = AutomaticShowSchedule::Advance;
    struct Case {
        double seconds;
        std::vector<Expected> expected;
        double length;
    };
    const Case cases[] = {
        {4,
         {{1, A::NextEffect},
          {2, A::NextEffect},
          {3, A::NextEffect},
          {4, A::NextSlide},
          {6, A::NextEffect},
          {8, A::NextSlide},
          {12, A::NextSlide}},
         12},
        {3,
         {{0.8, A::NextEffect},
          {1.5, A::NextEffect},
          {2.3, A::NextEffect},
          {3, A::NextSlide},
          {5, A::NextEffect},
          {6, A::NextSlide},
          {9, A::NextSlide}},
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        AutomaticShowSchedule schedule(DeckPlans(c.seconds));
        ASSERT_TRUE(schedule.Length());
        EXPECT_NEAR(*schedule.Length(), c.length, 1e-9);
        std::vector<Expected> seen;
        for (int tick = 0; tick <= 200 && schedule.NextMoment(); ++tick) {
            const double now = tick / 10.0;
            if (const A advance = schedule.AdvanceNow(now); advance != A::Nothing) seen.push_back({now, advance});
        }
        ASSERT_EQ(seen.size(), c.expected.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_NEAR(seen[i].at, c.expected[i].at, 1e-9) << i;
            EXPECT_EQ(seen[i].advance, c.expected[i].advance) << i;
        }
        EXPECT_EQ(schedule.Slide(), 4);
        EXPECT_FALSE(schedule.NextMoment());
    }
}

// A clock that jumps over still time, straight to each next moment: every step and slide change
// comes at its planned moment, one at a time, and nothing is due before it.
TEST(AutomaticShowSchedule, AJumpingClockGetsEachMomentInTurn) {
    AutomaticShowSchedule schedule(DeckPlans(4));
    EXPECT_EQ(schedule.AdvanceNow(0.5), AutomaticShowSchedule::Advance::Nothing);
    std::vector<double> moments;
    while (const std::optional<double> next = schedule.NextMoment()) {
        EXPECT_EQ(schedule.DueAt(*next - 0.01), AutomaticShowSchedule::Advance::Nothing);
        moments.push_back(*next);
        ASSERT_NE(schedule.AdvanceNow(*next), AutomaticShowSchedule::Advance::Nothing);
        ASSERT_LT(moments.size(), 20u);
    }
    const std::vector<double> planned = {1, 2, 3, 4, 6, 8, 12};
    ASSERT_EQ(moments.size(), planned.size());
    for (std::size_t i = 0; i < planned.size(); ++i) EXPECT_NEAR(moments[i], planned[i], 0.01) << i;
    EXPECT_EQ(schedule.Slide(), 4);
}

// Where each still stretch of the deck begins (its transition and the effects started so far
// over, by the deck) and the moment it lasts until: a render skips only from the one to the
// other, never past a step.
TEST(AutomaticShowSchedule, EachStillStretchRunsFromTheEffectsEndToTheNextMoment) {
    AutomaticShowSchedule schedule(DeckPlans(4));
    const struct {
        double effectsEnd, next;
    } stretches[] = {{0, 1}, {1.001, 2}, {2.001, 3}, {3.001, 4}, {6, 6}, {6.5, 8}, {8, 12}};
    for (const auto& stretch : stretches) {
        SCOPED_TRACE(stretch.next);
        ASSERT_TRUE(schedule.EffectsEnd());
        ASSERT_TRUE(schedule.NextMoment());
        EXPECT_NEAR(*schedule.EffectsEnd(), stretch.effectsEnd, 1e-9);
        EXPECT_NEAR(*schedule.NextMoment(), stretch.next, 1e-9);
        ASSERT_NE(schedule.AdvanceNow(stretch.next), AutomaticShowSchedule::Advance::Nothing);
    }
    EXPECT_FALSE(schedule.EffectsEnd());
}

// A step the engine could not take in time (its transition still ran) moves the steps after it
// as far as its effects need; the slide still leaves at its planned end when that is later.
TEST(AutomaticShowSchedule, ALateStepMovesTheStepsAfterIt) {
    AutomaticShowSchedule schedule({ClickStepPlan({4, 0, {1, 1}, {}}), ClickStepPlan({4, 0, {}, {}})});
    EXPECT_EQ(schedule.DueAt(4.0 / 3), AutomaticShowSchedule::Advance::NextEffect);
    schedule.Taken(2.5);   // taken late
    EXPECT_NEAR(*schedule.NextMoment(), 3.5, 1e-9);
    schedule.Taken(3.5);
    EXPECT_NEAR(*schedule.NextMoment(), 4.5, 1e-9);   // after the late step's effects
    EXPECT_EQ(schedule.AdvanceNow(4.5), AutomaticShowSchedule::Advance::NextSlide);
    EXPECT_NEAR(*schedule.NextMoment(), 8.5, 1e-9);
}

// A slide that came another way starts its plan where it was seen; one that waits schedules
// nothing, and the show then has no length.
TEST(AutomaticShowSchedule, ASlideSeenStartsItsPlanAndAWaitingSlideHoldsIt) {
    AutomaticShowSchedule schedule({ClickStepPlan({2, 0, {}, {}}), std::nullopt, ClickStepPlan({2, 0, {0}, {}})});
    EXPECT_FALSE(schedule.Length());
    EXPECT_EQ(schedule.AdvanceNow(2), AutomaticShowSchedule::Advance::NextSlide);
    EXPECT_FALSE(schedule.NextMoment());   // slide 2 waits for a person
    schedule.SlideSeen(3, 10);
    EXPECT_NEAR(*schedule.NextMoment(), 11, 1e-9);
    schedule.SlideSeen(2, 11);   // passed already: ignored
    EXPECT_EQ(schedule.Slide(), 3);
    EXPECT_EQ(schedule.AdvanceNow(11), AutomaticShowSchedule::Advance::NextEffect);
    EXPECT_EQ(schedule.StepsTaken(), 1);
    EXPECT_EQ(schedule.AdvanceNow(12), AutomaticShowSchedule::Advance::NextSlide);
}

}   // namespace
