#pragma once
// One office instance of our own and the UNO connection to it: started when the automation
// server's Application is created, ended by Quit (or when the last object goes). Loads
// presentations (Deck) and allows one slide show per instance (a second start in the same
// office hangs).
//
// No call into the office may block for ever: each runs under a Guard, and a call that outlasts
// its time-out ends our office (the call then fails as the connection drops).
//
// Thread-safety: Start, Open and Quit run on the automation server's thread; IsGone, MarkGone,
// Kill, ProcessIds and Guard may be used from any thread.

#include "platform/office/OfficeOptions.h"
#include "platform/office/process/OfficeProcess.h"

#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::office {

class Deck;

class OfficeSession : public std::enable_shared_from_this<OfficeSession> {
public:
    // Starts our office and connects to it; once more when the first one went away while it
    // started. Throws OfficeError on failure or time-out (and leaves no process behind).
    static std::shared_ptr<OfficeSession> Start(const OfficeOptions& options);
    ~OfficeSession();   // Quit()
    OfficeSession(const OfficeSession&) = delete;
    OfficeSession& operator=(const OfficeSession&) = delete;

    // Loads a presentation into a frame on a new slide show window. Throws OfficeError.
    std::shared_ptr<Deck> Open(const std::string& path);

    // Closes every deck, ends the office (terminate, wait, kill if it stays) and removes its
    // profile. Never throws; safe to call again.
    void Quit();
    bool HasQuit() const { return m_quit; }

    // The office process ended or the connection to it broke.
    bool IsGone() const;
    void MarkGone(const std::string& why);
    // Throws OfficeGoneError when the office cannot be called any more.
    void CheckUsable() const;

    std::vector<pid_t> ProcessIds();
    const OfficeOptions& Options() const { return m_options; }

    // For the decks and their show.
    ::com::sun::star::uno::Reference<::com::sun::star::uno::XComponentContext> Context() const { return m_context; }
    ::com::sun::star::uno::Reference<::com::sun::star::frame::XDesktop2> Desktop() const { return m_desktop; }
    // Ends our office at once (frees a call that blocks in it).
    void Kill(const std::string& why);
    // Takes the one show this instance may play; false when it has been taken.
    bool ClaimShow() { return !m_showClaimed.exchange(true); }

    // Watches one call into the office while it lives.
    class Guard {
    public:
        Guard(OfficeSession& session, std::string doing, std::chrono::milliseconds timeout);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        // The call outlasted its time-out and our office was ended.
        bool Expired() const;
        // Rethrows the current exception as OfficeError, naming the time-out if it expired.
        [[noreturn]] void Rethrow() const;

    private:
        OfficeSession& m_session;
        std::string m_doing;
        std::chrono::milliseconds m_timeout;
        std::uint64_t m_id;
    };

private:
    struct Watch {
        std::chrono::steady_clock::time_point deadline;
        std::string doing;
        bool expired = false;
    };

    explicit OfficeSession(const OfficeOptions& options) : m_options(options) {}
    static std::shared_ptr<OfficeSession> StartOnce(const OfficeOptions& options);
    void Connect();
    void GuardLoop();
    void StopGuard();

    OfficeOptions m_options;
    std::unique_ptr<OfficeProcess> m_process;
    ::com::sun::star::uno::Reference<::com::sun::star::bridge::XBridge> m_bridge;
    ::com::sun::star::uno::Reference<::com::sun::star::uno::XComponentContext> m_context;
    ::com::sun::star::uno::Reference<::com::sun::star::frame::XDesktop2> m_desktop;
    std::vector<std::weak_ptr<Deck>> m_decks;
    std::atomic<bool> m_gone{false};
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_showClaimed{false};
    mutable std::mutex m_processMutex;   // guards m_process against Quit while another thread kills

    std::mutex m_guardMutex;
    std::condition_variable m_guardChanged;
    std::map<std::uint64_t, Watch> m_watches;
    std::uint64_t m_nextWatch = 1;
    bool m_guardStop = false;
    std::thread m_guardThread;
};

}   // namespace platform::office
