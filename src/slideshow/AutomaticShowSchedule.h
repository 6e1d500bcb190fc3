#pragma once
// The click steps and slide changes of a show that runs by itself, on the recording's clock
// (seconds of unpaused recording, handed in by the caller: the clock may run in real time or
// jump). It says when its next moment comes and, once that moment has come, what the engine is
// to be told: start the next click step, or go to the next slide. The first slide appears at 0.
//
// Thread-safety: one thread (the container's).

#include "slideshow/ClickStepPlan.h"

#include <optional>
#include <vector>

class AutomaticShowSchedule {
public:
    enum class Advance { Nothing, NextEffect, NextSlide };

    // One plan per slide, in show order; a slide without one waits for a person (nothing is
    // scheduled while it is shown).
    explicit AutomaticShowSchedule(std::vector<std::optional<ClickStepPlan>> slides);

    // The recording second of the next step or slide change; none while a slide waits or once
    // the last slide has been left.
    std::optional<double> NextMoment() const;
    // What is due by `now` (one thing at most); Nothing before then.
    Advance DueAt(double now) const;
    // The engine has been told what was due, at `now`. A step that began late moves the steps
    // after it as far (never before its effects end); a slide left here starts at the moment it
    // was due, so that late calls add up to no drift.
    void Taken(double now);
    // DueAt, then Taken when something was due.
    Advance AdvanceNow(double now);
    // The show stands on `slide` (1-based) at `now`: a slide that came another way (a person,
    // the engine) starts its plan there. Slides already passed are ignored.
    void SlideSeen(int slide, double now);

    // Where the current slide's transition and the effects started on it so far end, by the
    // deck; none while a slide waits.
    std::optional<double> EffectsEnd() const;

    int Slide() const { return m_slide; }             // 1-based; the slide count + 1 after the last
    int StepsTaken() const { return m_stepsTaken; }   // on the current slide
    // The show's length: the sum of its slides' ends; none when a slide waits.
    std::optional<double> Length() const;

private:
    const ClickStepPlan* Current() const;

    std::vector<std::optional<ClickStepPlan>> m_slides;
    int m_slide = 1;
    double m_slideStart = 0;
    int m_stepsTaken = 0;
    double m_effectsEnd = 0;   // where the steps taken so far end, on the recording's clock
};
