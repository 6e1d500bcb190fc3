// A render run's side of the container: which slides stand still until they end by themselves,
// the moment each one ends at the recording's time, and the show told to go on when the capture
// loop has skipped the wait (common/RenderSchedule.h).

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

}  // namespace

void CPptContainerDlg::NoteSlideTiming(std::int32_t index, double seconds, bool timed) {
    if (!Rendering() || index < 1) return;
    if (m_slideTimings.size() < std::size_t(index)) m_slideTimings.resize(std::size_t(index));
    SlideTiming& timing = m_slideTimings[std::size_t(index - 1)];
    timing.seconds = seconds;
    timing.still = false;
    if (!timed) return;
    // Whatever the deck does not tell for sure is recorded in real time.
    try {
        ppt::CSlides slides(m_pptpresentation.get_Slides());
        ppt::CSlide slide(slides.Item(platform::com::VARIANT::Int(index)));
        timing.still = slide.get_MovesByItself() == ppt::msoFalse;
    } catch (...) {
        platform::OutputDebugStringF("CPptContainerDlg::NoteSlideTiming : slide %d is recorded in real time\n", index);
    }
}

void CPptContainerDlg::ScheduleRender(std::int32_t position) {
    if (!Rendering() || position == m_nScheduledSlide) return;
    m_nScheduledSlide = position;
    RenderSchedule& schedule = g_recording.Render;
    if (position < 1 || std::size_t(position) > m_slideTimings.size() || !m_slideTimings[std::size_t(position - 1)].still) {
        schedule.Clear();
        return;
    }
    // The automatic show's schedule changes the slide at its next moment: the still stretch
    // lasts until then.
    if (m_schedule) {
        const std::optional<double> next = m_schedule->NextMoment();
        if (next && m_schedule->Slide() == position) schedule.ScheduleStillUntil(std::llround(*next * 1000.0));
        else schedule.Clear();
        return;
    }
    const std::int64_t shown = g_recording.RecordedMilliseconds.load(std::memory_order_relaxed);
    schedule.ScheduleStillUntil(shown + std::llround(m_slideTimings[std::size_t(position - 1)].seconds * 1000.0));
}

void CPptContainerDlg::AdvanceForRender(ppt::CSlideShowView& view) {
    if (!g_recording.Render.TakeAdvanceRequest()) return;
    // The jump moved the recording's clock: the schedule, reading it, changes the slide itself
    // on this poll. One advance per slide end.
    if (m_schedule) return;
    // The show's own timer went on first (a poll that came late): a second step would skip a slide.
    if (view.get_CurrentShowPosition() != m_nScheduledSlide) return;
    view.Next();
}
