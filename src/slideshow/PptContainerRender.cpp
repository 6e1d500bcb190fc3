// A render run's side of the container: when the slide on screen stands still until the show's
// next moment (common/RenderSchedule.h), and the show going on once the capture loop has skipped
// the wait.
//
// A slide stands still once its transition and the effects started on it are over, when nothing
// else on it moves (no media, no animated picture, by the deck). "Over" is the office's word (its
// show's "animations ended", which comes once the transition, the effects that run by themselves
// and every click step's effects have ended; between steps, every effect the last step began has
// ended) and the deck's (the schedule's end of those effects has passed): the office knows when
// it really drew them, the deck guards against a word left over from the slide before. An effect
// that never ends by itself (repeated, "until next slide") keeps the office from ever saying so:
// its slide is recorded in real time from there.

#include "slideshow/PptContainerDlg.h"

#include "common/RecordingState.h"
#include "common/UnattendedRun.h"
#include "platform/debug/DebugOutput.h"

#include <cmath>

namespace {

bool Rendering() {
    const UnattendedRun* run = CurrentUnattendedRun();
    return run && run->renderMode;
}

}   // namespace

void CPptContainerDlg::NoteSlideTiming(std::int32_t index, bool timed) {
    if (!Rendering() || index < 1) return;
    if (m_slideStill.size() < std::size_t(index)) m_slideStill.resize(std::size_t(index));
    m_slideStill[std::size_t(index - 1)] = false;
    if (!timed) return;
    // Whatever the deck does not tell for sure is recorded in real time.
    try {
        ppt::CSlides slides(m_pptpresentation.get_Slides());
        ppt::CSlide slide(slides.Item(platform::com::VARIANT::Int(index)));
        m_slideStill[std::size_t(index - 1)] = slide.get_MovesByItself() == ppt::msoFalse;
    } catch (...) {
        platform::OutputDebugStringF("CPptContainerDlg::NoteSlideTiming : slide %d is recorded in real time\n", index);
    }
}

void CPptContainerDlg::ScheduleRender(ppt::CSlideShowView& view, std::int32_t position) {
    if (!Rendering()) return;
    RenderSchedule& schedule = g_recording.Render;
    // Only the show that runs by itself has its moments on the recording's clock.
    const bool still = m_schedule && m_schedule->Slide() == position && position >= 1 &&
                       std::size_t(position) <= m_slideStill.size() && m_slideStill[std::size_t(position - 1)];
    const std::optional<double> next = still ? m_schedule->NextMoment() : std::nullopt;
    const std::optional<double> effectsEnd = still ? m_schedule->EffectsEnd() : std::nullopt;
    if (!next || !effectsEnd || RecordingNow() < *effectsEnd || view.get_AnimationsOver() == ppt::msoFalse) {
        schedule.Clear();
        return;
    }
    // The next moment is the next click step or the slide's end: a jump never passes a step.
    schedule.ScheduleStillUntil(std::llround(*next * 1000.0));
}

void CPptContainerDlg::AdvanceForRender() {
    // The jump moved the recording's clock: the schedule, reading it, takes the step or changes
    // the slide itself on this poll.
    g_recording.Render.TakeAdvanceRequest();
}
