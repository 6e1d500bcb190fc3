#include "slideshow/ClickStepPlan.h"

#include <algorithm>
#include <cmath>

namespace {

double NonNegative(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

}   // namespace

ClickStepPlan::ClickStepPlan(const SlideClickSteps& slide) {
    const double shown = NonNegative(slide.seconds);
    const std::size_t count = slide.stepSeconds.size();
    m_opening = NonNegative(slide.openingSeconds);
    double effectsEnd = m_opening;
    for (std::size_t i = 0; i < count; ++i) {
        const bool stored =
            i < slide.storedDelays.size() && std::isfinite(slide.storedDelays[i]) && slide.storedDelays[i] >= 0;
        const double wanted = stored ? effectsEnd + slide.storedDelays[i] : shown * double(i + 1) / double(count + 1);
        const double moment = std::max(wanted, effectsEnd);
        m_steps.push_back(moment);
        m_stepSeconds.push_back(NonNegative(slide.stepSeconds[i]));
        effectsEnd = moment + m_stepSeconds.back();
    }
    m_end = std::max(shown, effectsEnd);
}
