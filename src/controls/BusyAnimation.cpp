#include "controls/BusyAnimation.h"

#include "platform/debug/DebugOutput.h"
#include "platform/window/Messages.h"

#include <algorithm>
#include <system_error>

namespace controls {

bool BusyAnimationState::IsRunning() {
    std::lock_guard lock(mutex);
    return bRunning;
}

void BusyAnimationState::SetRunning(bool running) {
    {
        std::lock_guard lock(mutex);
        bRunning = running;
    }
    changed.notify_all();
}

// Set by the worker as its very last act, so a stop knows that joining will not block.
struct CBusyAnimationWorker::Exit {
    std::mutex mutex;
    std::condition_variable ended;
    bool bEnded = false;
};

CBusyAnimationWorker::CBusyAnimationWorker(std::shared_ptr<BusyAnimationState> state, unsigned int generation)
    : m_state(std::move(state)), m_exit(std::make_shared<Exit>()), m_nGeneration(generation) {}

std::unique_ptr<CBusyAnimationWorker> CBusyAnimationWorker::Start(std::shared_ptr<BusyAnimationState> state,
                                                                  unsigned int generation) {
    std::unique_ptr<CBusyAnimationWorker> worker(new CBusyAnimationWorker(state, generation));
    try {
        worker->m_thread =
            std::thread(&CBusyAnimationWorker::BusyAnimationProc, worker->m_state, worker->m_exit, generation);
    } catch (const std::system_error&) {
        platform::OutputDebugString("CBusyAnimationWorker::Start : Unable to start the animation thread\n");
        state->SetRunning(false);
        return nullptr;
    }
    return worker;
}

CBusyAnimationWorker::~CBusyAnimationWorker() {
    if (m_thread.joinable())
        Stop(std::chrono::milliseconds(2 * std::max(m_state->nStepDelayMs.load(), kMinimumStepDelayMs)));
}

bool CBusyAnimationWorker::Stop(std::chrono::milliseconds wait) {
    m_state->SetRunning(false);
    if (!m_thread.joinable()) return true;
    bool ended;
    {
        std::unique_lock lock(m_exit->mutex);
        ended = m_exit->ended.wait_for(lock, wait, [this] { return m_exit->bEnded; });
    }
    if (ended) {
        m_thread.join();
    } else {
        platform::OutputDebugString("CBusyAnimationWorker::Stop : The animation thread did not end in time\n");
        m_thread.detach();
    }
    return ended;
}

int CBusyAnimationWorker::BusyAnimationProc(std::shared_ptr<BusyAnimationState> state, std::shared_ptr<Exit> exit,
                                            unsigned int generation) {
    if (!state) return -1;
    std::unique_lock lock(state->mutex);
    auto keepsRunning = [&] { return state->bRunning && state->nGeneration == generation; };
    while (keepsRunning()) {
        // One step: at most one on its way, to the bar's window as it is now.
        const platform::HWND target = state->hTarget.load();
        if (target && !state->bStepQueued.exchange(true)) {
            lock.unlock();
            if (!platform::PostMessage(target, state->nStepMessage, generation, 0)) state->bStepQueued = false;
            lock.lock();
        }
        const int delay = std::max(state->nStepDelayMs.load(), kMinimumStepDelayMs);
        state->changed.wait_for(lock, std::chrono::milliseconds(delay), [&] { return !keepsRunning(); });
    }
    lock.unlock();
    {
        std::lock_guard exitLock(exit->mutex);
        exit->bEnded = true;
    }
    exit->ended.notify_all();
    return 0;
}

}   // namespace controls
