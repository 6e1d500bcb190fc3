#include "slideshow/AutomaticShowSchedule.h"

#include <algorithm>

AutomaticShowSchedule::AutomaticShowSchedule(std::vector<std::optional<ClickStepPlan>> slides)
    : m_slides(std::move(slides)) {}

const ClickStepPlan* AutomaticShowSchedule::Current() const {
    if (m_slide < 1 || m_slide > int(m_slides.size()) || !m_slides[m_slide - 1]) return nullptr;
    return &*m_slides[m_slide - 1];
}

std::optional<double> AutomaticShowSchedule::NextMoment() const {
    const ClickStepPlan* plan = Current();
    if (!plan) return std::nullopt;
    const double planned =
        m_stepsTaken < int(plan->StepMoments().size()) ? plan->StepMoments()[m_stepsTaken] : plan->EndMoment();
    return std::max(m_slideStart + planned, m_effectsEnd);
}

std::optional<double> AutomaticShowSchedule::EffectsEnd() const {
    const ClickStepPlan* plan = Current();
    if (!plan) return std::nullopt;
    return std::max(m_slideStart + plan->OpeningEnd(), m_effectsEnd);
}

AutomaticShowSchedule::Advance AutomaticShowSchedule::DueAt(double now) const {
    const std::optional<double> due = NextMoment();
    if (!due || *due > now) return Advance::Nothing;
    return m_stepsTaken < int(Current()->StepMoments().size()) ? Advance::NextEffect : Advance::NextSlide;
}

void AutomaticShowSchedule::Taken(double now) {
    const Advance due = DueAt(now);
    if (due == Advance::NextEffect) {
        m_effectsEnd = std::max(m_effectsEnd, now + Current()->StepSeconds()[m_stepsTaken]);
        ++m_stepsTaken;
    } else if (due == Advance::NextSlide) {
        m_slideStart = *NextMoment();
        ++m_slide;
        m_stepsTaken = 0;
        m_effectsEnd = m_slideStart;
    }
}

AutomaticShowSchedule::Advance AutomaticShowSchedule::AdvanceNow(double now) {
    const Advance due = DueAt(now);
    Taken(now);
    return due;
}

void AutomaticShowSchedule::SlideSeen(int slide, double now) {
    if (slide <= m_slide) return;
    m_slide = slide;
    m_slideStart = now;
    m_stepsTaken = 0;
    m_effectsEnd = now;
}

std::optional<double> AutomaticShowSchedule::Length() const {
    double length = 0;
    for (const auto& plan : m_slides) {
        if (!plan) return std::nullopt;
        length += plan->EndMoment();
    }
    return length;
}
