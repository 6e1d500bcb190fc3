#pragma once
// What all objects of one Application share: the office session, the thread they live on, the
// advised event sinks, and the hand-over of the office's show-end reports to that thread.
// Lives as long as any object of the Application; when it goes, our office goes with it.
//
// Thread-safety: the creating thread, except ShowEndNotifier's callback (any thread).

#include "platform/com/Com.h"
#include "platform/office/OfficeOptions.h"

#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace platform::office {

class Deck;
class MainThreadQueue;
class OfficeSession;

// One open presentation with the show settings the client chose for it.
struct PresentationEntry {
    std::shared_ptr<Deck> deck;
    std::int32_t advanceMode = 2;   // ppSlideShowUseSlideTimings
    std::int32_t rangeType = 1;     // ppShowAll
    std::int32_t showType = 1;      // ppShowTypeSpeaker
};

class AutomationCore : public std::enable_shared_from_this<AutomationCore> {
public:
    // Starts our office. Throws OfficeError.
    static std::shared_ptr<AutomationCore> Create(const OfficeOptions& options);
    ~AutomationCore();
    AutomationCore(const AutomationCore&) = delete;
    AutomationCore& operator=(const AutomationCore&) = delete;

    // Throws AutomationError(RPC_E_WRONG_THREAD) on any other thread than the creator's.
    void CheckThread() const;
    OfficeSession& Session() const { return *m_session; }

    std::int32_t m_visible = 0;
    std::int32_t m_windowState = 1;   // ppWindowNormal

    // The connection point of the application events.
    com::HRESULT Advise(com::IUnknown* sink, std::uint32_t* cookie);
    com::HRESULT Unadvise(std::uint32_t cookie);

    // A callback for the end of a presentation's show: callable once from any thread, it has
    // SlideShowEnd delivered to the advised sinks on this core's thread.
    std::function<void()> ShowEndNotifier(const std::shared_ptr<PresentationEntry>& entry);

private:
    AutomationCore() = default;
    void FireSlideShowEnd(const std::shared_ptr<PresentationEntry>& entry);

    std::thread::id m_thread;
    std::shared_ptr<OfficeSession> m_session;
    std::shared_ptr<MainThreadQueue> m_queue;
    std::map<std::uint32_t, com::IDispatch*> m_sinks;   // each holds one reference
    std::uint32_t m_nextCookie = 1;
};

}   // namespace platform::office
