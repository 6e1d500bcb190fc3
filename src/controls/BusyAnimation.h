#pragma once
// The animation worker of a busy progress bar: a thread that asks the bar for one step, then
// sleeps one step delay, for as long as the running flag stays set.
//
// The worker never touches the bar itself. It posts the bar's animation-step message to the bar's
// window through the message layer, so every step runs on the bar's own (GUI) thread, and at most
// one step is queued at a time: a busy GUI thread gets no burst of steps afterwards. Its sleep
// ends early when the flag is cleared, so stopping it takes no longer than the wake-up; the
// stop still waits no more than twice the step delay and lets a thread go that has not ended by
// then (it then touches only the state it shares with the bar, and posts nothing more).

#include "platform/window/WindowHandle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace controls {

// Shortest sleep of the worker: a step delay of 0 or below would otherwise make it spin.
inline constexpr int kMinimumStepDelayMs = 10;

// What the bar and its workers share. Outlives both (held by shared pointers).
// Thread-safety: every member may be used from any thread.
struct BusyAnimationState {
    std::mutex mutex;
    std::condition_variable changed;
    bool bRunning = false;          // under mutex: the worker keeps stepping while set
    unsigned int nGeneration = 0;   // under mutex: the worker that may go on stepping

    std::atomic<int> nStepDelayMs{100};
    std::atomic<platform::HWND> hTarget{0};   // the bar's window; 0 while it has none
    std::atomic<bool> bStepQueued{false};     // a step message is on its way to the bar
    unsigned int nStepMessage = 0;            // set before the first worker starts

    bool IsRunning();
    void SetRunning(bool running);
};

class CBusyAnimationWorker {
public:
    // Starts a worker thread at normal priority for the given generation, which the caller has
    // made the current one and for which it has set the running flag. Returns null (and leaves
    // the flag clear) when the thread cannot be started.
    // Thread-safety: call on the bar's thread.
    static std::unique_ptr<CBusyAnimationWorker> Start(std::shared_ptr<BusyAnimationState> state,
                                                       unsigned int generation);

    // Ends the worker if it still runs (clears the running flag first).
    ~CBusyAnimationWorker();
    CBusyAnimationWorker(const CBusyAnimationWorker&) = delete;
    CBusyAnimationWorker& operator=(const CBusyAnimationWorker&) = delete;

    unsigned int Generation() const { return m_nGeneration; }

    // Clears the running flag and waits for the thread to end, at most `wait`. True when it
    // ended in time; false when it was let go still running.
    // Thread-safety: call on the bar's thread.
    bool Stop(std::chrono::milliseconds wait);

private:
    struct Exit;
    CBusyAnimationWorker(std::shared_ptr<BusyAnimationState> state, unsigned int generation);
    static int BusyAnimationProc(std::shared_ptr<BusyAnimationState> state, std::shared_ptr<Exit> exit,
                                 unsigned int generation);

    std::shared_ptr<BusyAnimationState> m_state;
    std::shared_ptr<Exit> m_exit;
    unsigned int m_nGeneration;
    std::thread m_thread;
};

}   // namespace controls
