/*
 * Starts a document's presentation, drives it through the office's slide show controller and tells
 * the owner once when it is over. Two sources feed one shared State: a listener notes events on
 * the bridge threads, and a watcher thread reads the controller at intervals, sooner when an event
 * has made the last reading stale. Position and the stepping commands combine the two to tell the
 * last slide from the office's end screen, which counts as the slide count plus one. Starting and
 * ending run on the office's main thread; the other commands call the controller directly under a
 * Guard. Stop joins the watcher before it lets go of the office's objects.
 */
#include "platform/office/engine/SlideShow.h"

#include "platform/debug/DebugOutput.h"
#include "platform/office/engine/OfficeMainThread.h"
#include "platform/office/engine/OfficeSession.h"
#include "platform/office/engine/UnoRuntime.h"
#include "platform/office/engine/ViewSettling.h"
#include "platform/office/x11/ShowWindow.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/presentation/XPresentationSupplier.hpp>
#include <com/sun/star/presentation/XSlideShowListener.hpp>
#include <cppuhelper/implbase1.hxx>

#include <algorithm>

namespace platform::office {

using namespace ::com::sun::star;
using lo::FromUtf8;

namespace {

// A plain number that the listener can store in State and NextEffect can subtract on another
// thread; changes to the system time do not affect it.
std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Hears the show's events on the bridge threads. Only notes what it hears: a call back into the
// office from here could meet a call of ours half-way.
class ShowListener : public cppu::WeakImplHelper1<presentation::XSlideShowListener> {
public:
    explicit ShowListener(std::weak_ptr<SlideShow::State> state) : m_state(std::move(state)) {}

    void SAL_CALL paused() override {
        // Our own pause arrives while pausedByUs is already set; any other pause is the office
        // stopping on its end screen.
        if (auto s = m_state.lock()) {
            if (!s->pausedByUs) s->unexpectedPause = true;
            ++s->changes;
        }
    }
    void SAL_CALL resumed() override {
        if (auto s = m_state.lock()) ++s->changes;
    }
    // A new slide comes in, so what was noted about the one before is cleared: finished
    // animations, the watched step, an unexpected pause, the end screen. The start time lets
    // NextEffect stop waiting for a transition whose end goes unheard.
    void SAL_CALL slideTransitionStarted() override {
        if (auto s = m_state.lock()) {
            s->transitionRunning = true;
            s->animationsOver = false;
            s->step.Watch(false);
            s->transitionSinceMs = SteadyMilliseconds();
            s->unexpectedPause = false;
            s->endScreen = false;
            s->MarkShown();
            ++s->changes;
        }
    }
    // Taken only as a sign that the slide is visible; transitionRunning stays set until beginEvent
    // reports the start of the slide's animations.
    void SAL_CALL slideTransitionEnded() override { Shown(); }
    void SAL_CALL slideAnimationsEnded() override {
        Shown();
        if (auto s = m_state.lock()) s->animationsOver = true;
    }
    void SAL_CALL slideEnded(sal_Bool) override {
        Shown();
        // The slide is about to change, so the last position read must not be relied on any more.
        if (auto s = m_state.lock()) ++s->changes;
    }
    void SAL_CALL hyperLinkClicked(const rtl::OUString&) override {}
    // The slide's animation root begins once its transition is over; its nodes are not looked
    // into (a call into the office from here), only told apart.
    void SAL_CALL beginEvent(const uno::Reference<animations::XAnimationNode>& node) override {
        Shown();
        if (auto s = m_state.lock()) {
            s->transitionRunning = false;
            s->step.Began(node);
        }
    }
    void SAL_CALL endEvent(const uno::Reference<animations::XAnimationNode>& node) override {
        Shown();
        if (auto s = m_state.lock()) s->step.Ended(node);
    }
    void SAL_CALL repeat(const uno::Reference<animations::XAnimationNode>&, sal_Int32) override {}
    void SAL_CALL disposing(const lang::EventObject&) override {}

private:
    void Shown() {
        if (auto s = m_state.lock()) s->MarkShown();
    }
    // Weak, because the office may hold the listener longer than the show lives; a late event then
    // finds no state and is dropped.
    std::weak_ptr<SlideShow::State> m_state;
};

// A property this office does not know is skipped; any other failure passes through and makes the
// start fail.
void SetIfPresent(const uno::Reference<beans::XPropertySet>& props, const char* name, const uno::Any& value) {
    try {
        props->setPropertyValue(rtl::OUString::createFromAscii(name), value);
    } catch (const beans::UnknownPropertyException&) {}
}

}   // namespace

// Goes through fixed stages: window shown, view settled, start() on the main thread, controller
// running, first slide visible. The variable stage follows along so that the log of a time-out
// names the point where it hung. An unsettled view, an unmapped window or a silent first slide is
// logged and the start goes on; when this throws, onEnded is not called.
std::shared_ptr<SlideShow> SlideShow::Start(const std::shared_ptr<OfficeSession>& session,
                                            const uno::Reference<lang::XComponent>& document, ShowWindow* window,
                                            int deckSlideCount, std::function<void()> onEnded) {
    std::shared_ptr<SlideShow> show(new SlideShow());
    show->m_session = session;
    show->m_window = window;
    show->m_windowId = window ? window->Id() : 0;
    show->m_deckSlideCount = deckSlideCount;
    show->m_onEnded = std::move(onEnded);
    const OfficeOptions& options = session->Options();

    {
        // Covers all stages together. With a showStartTimeout of 30 s, a view that takes 12 s to
        // settle leaves 18 s for the rest, even though RunInOfficeMainThread below is given the
        // full 30 s again.
        OfficeSession::Guard guard(*session, "starting the slide show", options.showStartTimeout);
        std::string stage = "setting the show up";
        try {
            // The show paints once its window is on screen: start on a window that is there. The
            // window manager maps it while the office's view is looked at.
            if (window) window->Show();
            stage = "settling the document's view";
            if (!SettleView(*session, document))
                OutputDebugString("office: starting the show on a view that has not settled\n");
            else OutputDebugString("office: the document's view has settled\n");
            stage = "waiting for the slide show window to be mapped";
            if (window && !window->WaitUntilOnScreen(5000))
                OutputDebugString("office: the slide show window is not on screen yet\n");
            else OutputDebugString("office: the slide show window is on screen\n");

            stage = "the office's start() had not returned";
            RunInOfficeMainThread(*session, "starting the slide show", options.showStartTimeout, [&show, &document] {
                show->m_presentation.set(
                    uno::Reference<presentation::XPresentationSupplier>(document, uno::UNO_QUERY_THROW)
                        ->getPresentation(),
                    uno::UNO_QUERY_THROW);
                uno::Reference<beans::XPropertySet> props(show->m_presentation, uno::UNO_QUERY_THROW);
                // Windowed in our window; full screen would open a window of the office's own.
                props->setPropertyValue(FromUtf8("IsFullScreen"), uno::Any(false));
                SetIfPresent(props, "IsAlwaysOnTop", uno::Any(false));
                // An endless show would begin again after its last slide instead of coming to the
                // end that Position reports.
                SetIfPresent(props, "IsEndless", uno::Any(false));
                SetIfPresent(props, "IsMouseVisible", uno::Any(true));
                SetIfPresent(props, "StartWithNavigator", uno::Any(false));
                SetIfPresent(props, "CustomShow", uno::Any(rtl::OUString()));
                SetIfPresent(props, "FirstPage", uno::Any(rtl::OUString()));
                SetIfPresent(props, "IsShowAll", uno::Any(true));
                show->m_presentation->start();
            });
            OutputDebugString("office: the office's start() returned\n");
            stage = "the show had no controller yet";
            // start() returns before the show runs; pause or resume before then crash the office.
            bool listening = false;
            while (true) {
                session->CheckUsable();
                uno::Reference<presentation::XSlideShowController> controller = show->m_presentation->getController();
                // The listener is added as soon as there is a controller, before it runs, so that
                // the first slide's events are not missed. The flag keeps later passes of this
                // loop from adding a second one.
                if (controller.is() && !listening) {
                    controller->addSlideShowListener(new ShowListener(show->m_state));
                    listening = true;
                    stage = "the show's controller was not running yet";
                }
                if (controller.is() && controller->isRunning()) {
                    // Stored only once it runs, because CheckRunning takes an empty m_controller
                    // to mean that there is no running show.
                    show->m_controller = controller;
                    show->m_officeSlideCount = controller->getSlideCount();
                    OutputDebugString("office: the show's controller runs\n");
                    break;
                }
                if (guard.Expired()) throw OfficeGoneError("the slide show did not start in time: " + stage);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // A show paused before its first slide is on screen stays blank: let the first slide
            // come (it says so by its first event; a slide that waits for a click says nothing).
            stage = "waiting for the first slide";
            const auto shownBy = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            {
                std::unique_lock lock(show->m_state->shownMutex);
                // Waits in slices of at most 100 ms, with the mutex released for CheckUsable, so
                // an office that dies ends the wait early. After 3 s without a sign the show
                // counts as started all the same.
                while (!show->m_state->slideShown && std::chrono::steady_clock::now() < shownBy) {
                    lock.unlock();
                    session->CheckUsable();
                    lock.lock();
                    show->m_state->shownWake.wait_until(
                        lock, std::min(shownBy, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)),
                        [&] { return show->m_state->slideShown.load(); });
                }
            }
            if (!show->m_state->slideShown) OutputDebugString("office: the first slide gave no sign of being shown\n");
            else OutputDebugString("office: the first slide is shown\n");
        } catch (...) {
            if (window) window->Hide();
            show->m_state->ended = true;   // never started: no end to report
            if (guard.Expired())
                OutputDebugStringF("office: the slide show did not start in time: %s\n", stage.c_str());
            guard.Rethrow();
        }
    }
    // Started last, when the fields that Watch reads are set. The raw pointer holds because Stop,
    // which the destructor calls, joins the thread.
    show->m_watcher = std::thread([raw = show.get()] { raw->Watch(); });
    OutputDebugString("office: the slide show runs\n");
    return show;
}

SlideShow::~SlideShow() { Stop(); }

void SlideShow::Watch() {
    using Clock = std::chrono::steady_clock;
    // The office is read a few times a second, and soon after an event said something changed.
    constexpr auto kStep = std::chrono::milliseconds(50);
    // Without events, about every fifth 50 ms wake-up reads the office. After an event the next
    // wake-up does so, which is at most about 50 ms later.
    constexpr auto kPollEvery = std::chrono::milliseconds(250);
    const auto timeout = m_session->Options().callTimeout;
    // Set back by one interval so that the first pass reads at once.
    auto lastPoll = Clock::now() - kPollEvery;
    std::unique_lock lock(m_watchMutex);
    while (!m_watchStop) {
        m_watchWake.wait_for(lock, kStep);
        if (m_watchStop) break;
        if (!m_state->Stale() && Clock::now() - lastPoll < kPollEvery) continue;
        lastPoll = Clock::now();
        // Released during the calls into the office, which may last up to the time-out, so that
        // Stop can set m_watchStop meanwhile.
        lock.unlock();
        const char* why = nullptr;
        if (m_session->IsGone()) {
            why = "the office has gone";
        } else {
            OfficeSession::Guard guard(*m_session, "watching the slide show", timeout);
            try {
                if (!m_presentation->isRunning()) {
                    why = "the show has ended";
                } else if (m_controller.is()) {
                    // Taken before the reading, not after. If the counter is 7 here and an event
                    // makes it 8 during the calls, knownAt becomes 7 and the reading still counts
                    // as stale; taken afterwards, the event would be lost.
                    const unsigned at = m_state->changes;
                    m_state->knownIndex = m_controller->getCurrentSlideIndex();
                    m_state->knownOfficePaused = m_controller->isPaused();
                    m_state->knownAt = at;
                }
            } catch (...) {
                why = "the office has gone";
            }
        }
        if (why) {
            MarkEnded(why);
            return;
        }
        lock.lock();
    }
}

// The watcher, End and Stop can all arrive here; the exchange lets the first one through, so
// onEnded runs once. It is moved out and called without the lock, so it may use the show's other
// methods. It can run on the watcher thread, so it must not stop or release the show there: Stop
// joins that very thread.
void SlideShow::MarkEnded(const char* why) {
    std::function<void()> callback;
    {
        std::lock_guard lock(m_endMutex);
        if (m_state->ended.exchange(true)) return;
        callback = std::move(m_onEnded);
        m_onEnded = nullptr;
    }
    OutputDebugStringF("office: slide show over: %s\n", why);
    if (callback) callback();
}

void SlideShow::CheckRunning() const {
    m_session->CheckUsable();
    if (m_state->ended || m_stopped) throw OfficeError("the slide show has ended");
    if (!m_controller.is()) throw OfficeError("the slide show is not running");
}

void SlideShow::Pause() {
    CheckRunning();
    OfficeSession::Guard guard(*m_session, "pausing the slide show", m_session->Options().callTimeout);
    m_state->pausedByUs = true;   // before the call: its own event comes back while it runs
    try {
        m_controller->pause();
    } catch (...) {
        guard.Rethrow();
    }
}

void SlideShow::Resume() {
    CheckRunning();
    OfficeSession::Guard guard(*m_session, "resuming the slide show", m_session->Options().callTimeout);
    try {
        m_controller->resume();
    } catch (...) {
        guard.Rethrow();
    }
    m_state->pausedByUs = false;   // after the call: until then the show is still ours to call paused
}

void SlideShow::Blank(bool white) {
    CheckRunning();
    OfficeSession::Guard guard(*m_session, "blanking the slide show", m_session->Options().callTimeout);
    try {
        m_controller->blankScreen(white ? 0xFFFFFF : 0x000000);
    } catch (...) {
        guard.Rethrow();
    }
}

// Turns the office's 0-based index into a 1-based position. In a deck of 10 slides, all counted by
// the office, index 3 gives 4 and index -1 gives 11. Index 9 gives 10, also while paused by us,
// but 11 when the office paused by itself, since that is its end screen. A pause on an earlier
// slide is never taken for the end.
int SlideShow::EndScreenPosition(int index, bool officePaused) {
    if (index < 0) return m_deckSlideCount + 1;   // the show has just ended
    if (index >= m_officeSlideCount - 1 && (m_state->unexpectedPause || (officePaused && !m_state->pausedByUs))) {
        // Remembered until the next transition starts; until then Position and KnownPosition
        // answer without asking the office.
        m_state->endScreen = true;
        return m_deckSlideCount + 1;
    }
    return index + 1;
}

// Asks the office, so it can block up to callTimeout, and stores the reading for KnownPosition
// just as Watch does. Once the show has ended it returns the end position instead of throwing.
int SlideShow::Position() {
    if (m_state->ended || m_stopped) return m_deckSlideCount + 1;
    m_session->CheckUsable();
    if (m_state->endScreen) return m_deckSlideCount + 1;
    OfficeSession::Guard guard(*m_session, "reading the slide show position", m_session->Options().callTimeout);
    try {
        const unsigned at = m_state->changes;
        const sal_Int32 index = m_controller->getCurrentSlideIndex();
        // With a negative index the show is over, and the controller is not asked for its pause
        // state.
        const bool officePaused = index >= 0 && m_controller->isPaused();
        m_state->knownIndex = index;
        m_state->knownOfficePaused = officePaused;
        m_state->knownAt = at;
        return EndScreenPosition(index, officePaused);
    } catch (...) {
        guard.Rethrow();
    }
}

// Normally answers without a call into the office, from what Watch or Position stored last.
int SlideShow::KnownPosition() {
    if (m_state->ended || m_stopped) return m_deckSlideCount + 1;
    m_session->CheckUsable();
    if (m_state->endScreen) return m_deckSlideCount + 1;
    // An event since the last reading (a slide began or ended, the show paused or resumed):
    // look now, once, rather than answer from before it.
    if (m_state->Stale()) return Position();
    return EndScreenPosition(m_state->knownIndex, m_state->knownOfficePaused);
}

void SlideShow::Next() {
    CheckRunning();
    // On the end screen one more step closes the show: with 10 slides, position 11 is greater than
    // 10.
    if (Position() > m_deckSlideCount) {
        End();
        return;
    }
    OfficeSession::Guard guard(*m_session, "going to the next slide", m_session->Options().callTimeout);
    m_state->animationsOver = false;
    m_state->step.Watch(false);
    try {
        m_controller->gotoNextSlide();
    } catch (...) {
        guard.Rethrow();
    }
    // The event of the new slide may come only later; counting the change here keeps KnownPosition
    // from answering with the slide just left.
    ++m_state->changes;
}

// Returns false when the command was held back because a transition still runs, so nothing was
// started and the caller may ask again. True means the effect was requested, or that the end
// screen has nothing to start.
bool SlideShow::NextEffect() {
    CheckRunning();
    if (Position() > m_deckSlideCount) return true;   // the end screen: nothing left to start
    // Held no longer than any transition takes, should the begin of the animations go unheard.
    constexpr std::int64_t kLongestTransitionMs = 10000;
    // A transition noted at 1000 ms holds the command at 4000 ms, but no longer at 11000 ms, when
    // the full 10000 ms have passed.
    if (m_state->transitionRunning && SteadyMilliseconds() - m_state->transitionSinceMs < kLongestTransitionMs)
        return false;
    OfficeSession::Guard guard(*m_session, "starting the next effect", m_session->Options().callTimeout);
    m_state->animationsOver = false;
    // Set before the call, since beginEvent can arrive on a bridge thread while gotoNextEffect is
    // still running.
    m_state->step.Watch(true);
    try {
        m_controller->gotoNextEffect();
    } catch (...) {
        guard.Rethrow();
    }
    ++m_state->changes;
    return true;
}

void SlideShow::End() {
    CheckRunning();
    // Ending a windowed show brings the document's view back: the office's main thread's work.
    RunInOfficeMainThread(*m_session, "ending the slide show", m_session->Options().callTimeout,
                          [this] { m_presentation->end(); });
    // Reported here at once rather than at the watcher's next reading; when the watcher then sees
    // the show stopped, its own MarkEnded does nothing.
    MarkEnded("ended by command");
}

void SlideShow::Activate() {
    CheckRunning();
    if (m_window) m_window->Raise();
    OfficeSession::Guard guard(*m_session, "activating the slide show", m_session->Options().callTimeout);
    try {
        m_controller->activate();
    } catch (...) {
        guard.Rethrow();
    }
    if (m_window) m_window->Focus();
}

void SlideShow::HideWindow() {
    // The window belongs to the deck. Stop drops the pointer, so after that this does nothing.
    if (m_window && !m_stopped) m_window->Hide();
}

// Works in a fixed order: end the show, report the end, stop the watcher, release the references.
// A second call returns at once. An OfficeError while ending is logged and the rest still runs.
void SlideShow::Stop() {
    if (m_stopped) return;
    // A show that is already over, or whose start failed, has ended set and is not asked to end
    // again.
    if (!m_state->ended && !m_session->IsGone() && m_presentation.is()) {
        try {
            RunInOfficeMainThread(*m_session, "ending the slide show", m_session->Options().callTimeout,
                                  [this] { m_presentation->end(); });
        } catch (const OfficeError& e) {
            OutputDebugStringF("office: %s\n", e.what());
        }
    }
    MarkEnded("closed");
    {
        std::lock_guard lock(m_watchMutex);
        m_watchStop = true;
    }
    m_watchWake.notify_all();
    // Watch uses m_controller and m_presentation without a lock, so they may be cleared only after
    // its thread has finished.
    if (m_watcher.joinable()) m_watcher.join();
    m_stopped = true;
    m_window = nullptr;
    m_controller.clear();
    m_presentation.clear();
}

}   // namespace platform::office
