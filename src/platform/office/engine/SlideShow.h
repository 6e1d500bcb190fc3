#pragma once
// The one slide show of a deck, played windowed in the deck's slide show window: pause,
// resume, next, the position in the show (the slide count + 1 once it stands on the end
// screen after its last slide), and the end of the show, however it comes: left from the end
// screen, ended inside the office (ESC), ended by us, or the office gone. The office sends no
// event for the end of a show, so a watcher thread polls it.
//
// Starting and ending the show run on the office's main thread (OfficeMainThread.h); the rest
// are plain calls.
// Thread-safety: the automation server's thread, except HasEnded (any thread); the end
// callback runs once, on the watcher thread or on the thread that ended the show.

#include "platform/office/engine/StepEffectWatch.h"

#include <com/sun/star/presentation/XPresentation2.hpp>
#include <com/sun/star/presentation/XSlideShowController.hpp>
#include <com/sun/star/lang/XComponent.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::office {

class OfficeSession;
class ShowWindow;

class SlideShow {
public:
    // Maps the window, starts the show and waits until its controller runs. Throws OfficeError.
    static std::shared_ptr<SlideShow> Start(
        const std::shared_ptr<OfficeSession>& session,
        const ::com::sun::star::uno::Reference<::com::sun::star::lang::XComponent>& document, ShowWindow* window,
        int deckSlideCount, std::function<void()> onEnded);
    ~SlideShow();
    SlideShow(const SlideShow&) = delete;
    SlideShow& operator=(const SlideShow&) = delete;

    unsigned long WindowId() const { return m_windowId; }
    bool HasEnded() const { return m_state->ended; }

    // Each throws OfficeError; pause and resume only ever reach a running controller.
    void Pause();
    void Resume();
    void Blank(bool white);
    // Goes to the next slide, whatever click steps are left; on the end screen it ends the show.
    void Next();
    // Starts the effects of the slide's next click step (after its last, the next slide). False,
    // and nothing done, while the slide's transition still runs: a click then only cuts the
    // transition short, and the step would be lost.
    bool NextEffect();
    void End();
    // 1-based position; the deck's slide count + 1 on the end screen or after the end. Position
    // asks the office; KnownPosition answers from what the show's events and the watcher's
    // polls (a few a second) have told, and asks the office only when an event has just made
    // that stale.
    int Position();
    int KnownPosition();
    bool IsPausedByUs() const { return m_state->pausedByUs; }
    // Nothing the show started on the current slide still runs: the office has said that its
    // transition and every effect it started are over, or every effect our last NextEffect
    // started has ended (between click steps the office says nothing more); and nothing has been
    // asked of the show since.
    bool AnimationsOver() const { return m_state->animationsOver || m_state->step.Over(); }
    // Brings the show window to the front and gives the show the keyboard.
    void Activate();
    // After the end: hides the window, as a show window goes when its show is over.
    void HideWindow();

    // Ends the show if it runs, stops the watcher, lets go of the window. Never throws.
    void Stop();

    // What the office's show events tell; shared with the listener on the bridge threads.
    struct State {
        std::atomic<bool> pausedByUs{false};
        std::atomic<bool> unexpectedPause{false};   // paused by the office itself: the end screen
        std::atomic<bool> endScreen{false};
        std::atomic<bool> ended{false};
        std::atomic<bool> slideShown{false};   // the first slide has been put on screen
        // Between a slide's transition start and the first begin of its animations; since when
        // (steady clock, ms). A slide whose events were missed is never held.
        std::atomic<bool> transitionRunning{false};
        std::atomic<std::int64_t> transitionSinceMs{0};
        // From the office's "slide animations ended" (its main sequence done: after the transition,
        // the effects that ran by themselves and every click step's) to the next slide's transition,
        // or our next call that starts something.
        std::atomic<bool> animationsOver{false};
        StepEffectWatch step;    // what our last NextEffect started
        std::mutex shownMutex;   // with shownWake: wakes the start at once
        std::condition_variable shownWake;
        void MarkShown() {
            {
                std::lock_guard lock(shownMutex);
                slideShown = true;
            }
            shownWake.notify_all();
        }
        // What was last read of the office, and whether an event has come since: each event
        // counts up `changes`; a reading notes the count it began at.
        std::atomic<int> knownIndex{0};
        std::atomic<bool> knownOfficePaused{false};
        std::atomic<unsigned> changes{1};
        std::atomic<unsigned> knownAt{0};
        bool Stale() const { return knownAt.load() != changes.load(); }
    };

private:
    SlideShow() = default;
    void CheckRunning() const;
    void Watch();
    void MarkEnded(const char* why);
    int EndScreenPosition(int index, bool officePaused);

    std::shared_ptr<OfficeSession> m_session;
    ::com::sun::star::uno::Reference<::com::sun::star::presentation::XPresentation2> m_presentation;
    ::com::sun::star::uno::Reference<::com::sun::star::presentation::XSlideShowController> m_controller;
    ShowWindow* m_window = nullptr;
    unsigned long m_windowId = 0;
    int m_deckSlideCount = 0;
    int m_officeSlideCount = 0;   // as the show's controller counts them
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::function<void()> m_onEnded;
    std::mutex m_endMutex;   // the end callback runs once

    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    bool m_watchStop = false;
    std::thread m_watcher;
    bool m_stopped = false;
};

}   // namespace platform::office
