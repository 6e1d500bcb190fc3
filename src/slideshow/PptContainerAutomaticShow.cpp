// The container's show that runs by itself (capture modes 1 and 2): every slide with a time of
// its own is stepped through on the recording's clock, its click effects included, so that no
// slide waits for a click that never comes.

#include "slideshow/PptContainerDlg.h"

#include "common/ContainerGlobals.h"
#include "common/RecordingState.h"
#include "common/UnattendedRun.h"
#include "platform/capture/MillisecondClock.h"
#include "platform/debug/DebugOutput.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

using platform::com::VARIANT;

namespace {

// The start of the frame the capture loop's last pass filled, in seconds: where that pass's
// picture is in the video.
double RecordedFrameSeconds() {
    const std::int64_t ms = g_recording.RecordedMilliseconds.load(std::memory_order_relaxed);
    const std::int64_t rate = std::max<std::int32_t>(1, g_recording.CaptureFrameRate.load(std::memory_order_relaxed));
    return double(ms * rate / 1000) / double(rate);
}

// From the capture loop's clock while it counts, else where its last pass left it.
double RecordingClockNow() {
    const std::int64_t origin = g_recording.RecordingClockOrigin.load(std::memory_order_relaxed);
    if (origin >= 0) return double(std::uint32_t(platform::TimeGetTime() - std::uint32_t(origin))) / 1000.0;
    return double(g_recording.RecordedMilliseconds.load(std::memory_order_relaxed)) / 1000.0;
}

std::string JoinSlides(const std::vector<std::int32_t>& slides) {
    std::string text;
    for (std::int32_t slide : slides) text += (text.empty() ? "" : ", ") + std::to_string(slide);
    return text;
}

}   // namespace

double CPptContainerDlg::RecordedSeconds() { return RecordedFrameSeconds(); }

double CPptContainerDlg::RecordingNow() { return RecordingClockNow(); }

void CPptContainerDlg::PrepareAutomaticShow() {
    ppt::CSlides slides(m_pptpresentation.get_Slides());
    const std::int32_t count = slides.get_Count();
    std::vector<std::optional<ClickStepPlan>> plans;
    std::vector<std::int32_t> unplayed;
    for (std::int32_t i = 1; i <= count; ++i) {
        ppt::CSlide slide(slides.Item(VARIANT::Int(i)));
        ppt::CSlideShowTransition transition(slide.get_SlideShowTransition());
        std::int32_t triggers = 0, actions = 0;
        try {
            triggers = slide.get_TriggerEffectCount();
            actions = slide.get_ClickActionCount();
        } catch (const platform::com::DispatchException&) {}
        if (triggers > 0 || actions > 0) {
            platform::OutputDebugStringF(
                "CPptContainerDlg::PrepareAutomaticShow : slide %d: %d effects started by a click on a shape and %d "
                "buttons or hyperlinks do not fire in a recording\n",
                int(i), int(triggers), int(actions));
            unplayed.push_back(i);
        }
        // A slide without a time of its own waits for a person, its effects with it.
        if (transition.get_AdvanceOnTime() == ppt::msoFalse) {
            plans.emplace_back();
            continue;
        }
        SlideClickSteps steps;
        steps.seconds = transition.get_AdvanceTime();
        std::int32_t clicks = 0;
        try {
            steps.openingSeconds = slide.get_OpeningSeconds();
            clicks = slide.get_ClickStepCount();
            for (std::int32_t step = 1; step <= clicks; ++step) {
                steps.stepSeconds.push_back(slide.get_ClickStepSeconds(step));
                steps.storedDelays.push_back(slide.get_ClickStepStoredDelay(step));
            }
        } catch (const platform::com::DispatchException& e) {
            // Animations the engine cannot read: the slide is shown for its time, its effects left.
            platform::OutputDebugStringF("CPptContainerDlg::PrepareAutomaticShow : slide %d: animations not read: %s\n",
                                         int(i), e.what());
            steps = SlideClickSteps{steps.seconds, 0, {}, {}};
            clicks = 0;
        }
        plans.emplace_back(ClickStepPlan(steps));
        // The engine's own timer would wait for the clicks and count the slide's time after
        // them: the schedule changes this slide.
        transition.put_AdvanceOnTime(ppt::msoFalse);
        platform::OutputDebugStringF(
            "CPptContainerDlg::PrepareAutomaticShow : slide %d: %d click steps, shown %.3f s\n", int(i), int(clicks),
            plans.back()->EndMoment());
    }
    m_schedule.emplace(std::move(plans));
    g_recording.g_nNextShowMomentMs.store(-1);
    const UnattendedRun* run = CurrentUnattendedRun();
    if (!run) return;
    if (run->onShowPrepared) run->onShowPrepared(count, m_schedule->Length().value_or(0));
    if (!unplayed.empty() && run->onNotice)
        run->onNotice(
            "effects started by a click on a shape, buttons and hyperlinks do not fire in a recording (slide" +
            std::string(unplayed.size() > 1 ? "s " : " ") + JoinSlides(unplayed) + ")");
}

bool CPptContainerDlg::DriveAutomaticShow(ppt::CSlideShowView& view, std::int32_t position) {
    if (!m_schedule || m_bStopped) return false;
    const double now = RecordingNow();
    if (position >= 1) m_schedule->SlideSeen(position, now);
    switch (m_schedule->DueAt(now)) {
    case AutomaticShowSchedule::Advance::NextEffect:
        // While the slide's transition runs the engine starts nothing: asked again next pass.
        if (!view.NextEffect()) break;
        m_schedule->Taken(now);
        TellClickStep(m_schedule->Slide(), m_schedule->StepsTaken(), now);
        break;
    case AutomaticShowSchedule::Advance::NextSlide:
        m_schedule->Taken(now);
        view.Next();
        break;
    case AutomaticShowSchedule::Advance::Nothing: break;
    }
    const std::optional<double> next = m_schedule->NextMoment();
    g_recording.g_nNextShowMomentMs.store(next ? std::int64_t(std::ceil(*next * 1000)) : -1);
    // A moment before the next pass is kept by a timer of its own: the passes come a frame apart.
    if (next && g_recording.RecordingClockOrigin.load() >= 0) {
        if (!m_stepTimer) {
            m_stepTimer = new QTimer(this);
            m_stepTimer->setSingleShot(true);
            QObject::connect(m_stepTimer, &QTimer::timeout, this, [this] { DriveAutomaticShowNow(); });
        }
        const double wait = std::max(0.0, *next - now);
        if (wait < 1.0) m_stepTimer->start(int(std::ceil(wait * 1000)));
    }
    // After the last slide the show is over: the end screen is not recorded.
    return m_nSlideCount > 0 && m_schedule->Slide() > m_nSlideCount;
}

void CPptContainerDlg::TellClickStep(std::int32_t slide, std::int32_t step, double seconds) {
    platform::OutputDebugStringF("CPptContainerDlg : slide %d, click step %d at %.3f s\n", int(slide), int(step),
                                 seconds);
    const UnattendedRun* run = CurrentUnattendedRun();
    if (run && run->onClickStepShown) run->onClickStepShown(slide, step, seconds);
}

void CPptContainerDlg::DriveAutomaticShowNow() {
    if (!m_schedule || m_bStopped || g_recording.g_bSlideShowEnded.load() || !m_pptSlideShowWindow.m_lpDispatch) return;
    bool over = false;
    try {
        platform::com::IDispatch* viewDispatch = m_pptSlideShowWindow.get_View();
        if (!viewDispatch) return;
        ppt::CSlideShowView view(viewDispatch);
        over = DriveAutomaticShow(view, view.get_CurrentShowPosition());
    } catch (...) {
        platform::OutputDebugString("Caught exception in CPptContainerDlg::DriveAutomaticShowNow");
        return;
    }
    if (over && !m_bStopped) OnClickedBtnStop();
}
