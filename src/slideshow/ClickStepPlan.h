#pragma once
// When a slide that nobody clicks through starts each of its click steps and when it moves on,
// in seconds after it appeared. A slide shown for T seconds with k steps starts step i at
// i*T/(k+1), or the delay the deck stored for that click after the effects before it; never before the effects before
// it (the transition, the step before) have ended. It moves on at T, or when its last effects
// end, whichever is later.
//
// Thread-safety: a value; no shared state.

#include <vector>

struct SlideClickSteps {
    double seconds = 0;                 // T: how long the slide is to be shown
    double openingSeconds = 0;          // transition and effects before the first click
    std::vector<double> stepSeconds;    // per step: how long its effects run
    std::vector<double> storedDelays;   // per step: seconds after the effects before it, < 0 none (may be short)
};

class ClickStepPlan {
public:
    explicit ClickStepPlan(const SlideClickSteps& slide);
    // Step i (0-based) starts at StepMoments()[i].
    const std::vector<double>& StepMoments() const { return m_steps; }
    // How long step i's effects run.
    const std::vector<double>& StepSeconds() const { return m_stepSeconds; }
    double EndMoment() const { return m_end; }
    // Where the transition and the effects before the first click end.
    double OpeningEnd() const { return m_opening; }

private:
    double m_opening = 0;
    std::vector<double> m_steps;
    std::vector<double> m_stepSeconds;
    double m_end = 0;
};
