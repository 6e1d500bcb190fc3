/*
 * Starts an office process, connects to it over a named pipe and ends it again, while a guard
 * thread kills the office when a call into it takes too long. A caller puts a Guard around a call,
 * which registers a watch; GuardLoop sleeps until the earliest deadline, marks the watch expired
 * and kills the process. The blocked call then fails, and Guard::Rethrow turns that failure into a
 * time-out error. However the loss of the office is noticed, it ends in the flag m_gone, which is
 * never reset. Quit closes the decks first, then the connection, then the process.
 */
#include "platform/office/engine/OfficeSession.h"

#include "platform/debug/DebugOutput.h"
#include "platform/office/engine/Deck.h"
#include "platform/office/engine/UnoRuntime.h"

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <cppuhelper/implbase1.hxx>

#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::office {

using namespace ::com::sun::star;
using lo::FromUtf8;
using lo::ToUtf8;

namespace {

// Hears the connection go down (the office ended or was killed).
class BridgeListener : public cppu::WeakImplHelper1<lang::XEventListener> {
public:
    explicit BridgeListener(std::function<void()> onGone) : m_onGone(std::move(onGone)) {}
    void SAL_CALL disposing(const lang::EventObject&) override { m_onGone(); }

private:
    std::function<void()> m_onGone;
};

}   // namespace

std::shared_ptr<OfficeSession> OfficeSession::Start(const OfficeOptions& options) {
    lo::LocalContext();   // fails early, before any process exists, when the runtime is unusable
    // Now and then a fresh office drops its connection while it starts ("Binary URP bridge
    // disposed") or ends before it accepts one. The first office is gone whole by then (Quit),
    // so one more start is safe; a start that ran out of time is not tried again.
    try {
        return StartOnce(options);
    } catch (const OfficeTimeoutError&) {
        throw;
    } catch (const OfficeGoneError& e) {
        OutputDebugStringF("office: %s; starting it once more\n", e.what());
    }
    return StartOnce(options);
}

std::shared_ptr<OfficeSession> OfficeSession::StartOnce(const OfficeOptions& options) {
    std::shared_ptr<OfficeSession> session(new OfficeSession(options));
    session->m_process = OfficeProcess::Start(options.programDir, options.profileTemplate, options.playbackSink);
    // Has to run before the first Guard, or nothing would end an office that hangs in Connect. A
    // raw pointer is enough because the destructor joins the thread; a shared one would keep the
    // session alive for ever.
    session->m_guardThread = std::thread([raw = session.get()] { raw->GuardLoop(); });
    try {
        // A connection that hangs half-way is freed by ending the office.
        Guard guard(*session, "starting the office", options.startTimeout);
        try {
            session->Connect();
        } catch (...) {
            guard.Rethrow();
        }
    } catch (...) {
        session->Quit();
        throw;
    }
    return session;
}

void OfficeSession::Connect() {
    auto local = lo::LocalContext();
    // The Guard in StartOnce began a moment earlier with the same time-out, so it normally fires
    // first; this deadline also ends the loop by itself.
    const auto deadline = std::chrono::steady_clock::now() + m_options.startTimeout;
    const rtl::OUString description = FromUtf8("pipe,name=" + m_process->PipeName());
    uno::Reference<connection::XConnection> link;
    try {
        auto connector = connection::Connector::create(local);
        const std::string socket = m_process->PipeSocketPath();
        while (!link.is()) {
            try {
                // Only to a socket of our own: its name was on the office's command line before
                // the office bound it, and another user may have bound it first. In /tmp (sticky)
                // a socket that is ours stays ours until we or the office remove it.
                struct stat st {};
                // A socket that is not there yet is handled like a refused connection: wait 50 ms
                // and look again. lstat examines the name itself, so a symbolic link to a socket
                // fails the S_ISSOCK test.
                if (lstat(socket.c_str(), &st) != 0) throw connection::NoConnectException();
                if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid())
                    throw OfficeError("the office's pipe " + socket + " belongs to user " + std::to_string(st.st_uid) +
                                      ", not to us: not connected");
                link = connector->connect(description);
            } catch (const connection::NoConnectException&) {
                if (!m_process->IsRunning() || m_gone) throw OfficeGoneError("the office ended during start-up");
                if (std::chrono::steady_clock::now() >= deadline)
                    throw OfficeError("the office did not accept a connection in time");
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        auto factory = bridge::BridgeFactory::create(local);
        m_bridge = factory->createBridge(rtl::OUString(), FromUtf8("urp"), link, nullptr);
        // Weak, because the session holds the bridge and the bridge holds the listener; a strong
        // pointer would close a cycle and the session would never be destroyed.
        std::weak_ptr<OfficeSession> weak = weak_from_this();
        uno::Reference<lang::XComponent>(m_bridge, uno::UNO_QUERY_THROW)->addEventListener(new BridgeListener([weak] {
            if (auto self = weak.lock()) self->MarkGone("the connection to the office closed");
        }));
        m_context.set(m_bridge->getInstance(FromUtf8("StarOffice.ComponentContext")), uno::UNO_QUERY_THROW);
        m_desktop = frame::Desktop::create(m_context);
    } catch (...) {
        lo::RethrowAsOfficeError("connecting to the office");
    }
    OutputDebugStringF("office: connected over pipe %s\n", m_process->PipeName().c_str());
}

OfficeSession::~OfficeSession() {
    // Quit may still put a Guard around its call to terminate, so the guard thread has to outlast
    // it.
    Quit();
    StopGuard();
}

OfficeSession::Guard::Guard(OfficeSession& session, std::string doing, std::chrono::milliseconds timeout)
    : m_session(session), m_doing(std::move(doing)), m_timeout(timeout) {
    {
        std::lock_guard lock(session.m_guardMutex);
        // Each guard has its own id, so guards may nest or overlap, each with its own deadline.
        m_id = session.m_nextWatch++;
        session.m_watches[m_id] = Watch{std::chrono::steady_clock::now() + timeout, m_doing};
    }
    // The guard thread may be sleeping towards a later deadline, so it has to work out its wait
    // again.
    session.m_guardChanged.notify_all();
}

OfficeSession::Guard::~Guard() {
    std::lock_guard lock(m_session.m_guardMutex);
    m_session.m_watches.erase(m_id);
}

bool OfficeSession::Guard::Expired() const {
    std::lock_guard lock(m_session.m_guardMutex);
    auto it = m_session.m_watches.find(m_id);
    return it != m_session.m_watches.end() && it->second.expired;
}

// Call it inside a catch handler, while the guard still lives. The time-out is checked first,
// since the exception at hand is then often just the broken connection.
void OfficeSession::Guard::Rethrow() const {
    if (Expired())
        throw OfficeTimeoutError(m_doing + " did not finish within " + std::to_string(m_timeout.count() / 1000) +
                                 " s; our office was ended");
    lo::RethrowAsOfficeError(m_doing);
}

// With watches due in 5 s and 20 s it sleeps 5 s, marks the first expired, kills the office, and
// from then on skips that watch and waits for the second. Watches that fall due in the same pass
// are all marked, but there is one Kill, named after the one with the highest id.
void OfficeSession::GuardLoop() {
    std::unique_lock lock(m_guardMutex);
    while (!m_guardStop) {
        auto now = std::chrono::steady_clock::now();
        auto next = now + std::chrono::hours(1);
        std::string expired;
        for (auto& [id, watch] : m_watches) {
            if (watch.expired) continue;
            if (watch.deadline <= now) {
                watch.expired = true;
                expired = watch.doing;
            } else if (watch.deadline < next) {
                next = watch.deadline;
            }
        }
        if (!expired.empty()) {
            // Kill takes m_processMutex and ends a process; without the lock held, guards can come
            // and go meanwhile. The map may have changed by then, so the scan starts over.
            lock.unlock();
            Kill(expired + " took too long");
            lock.lock();
            continue;
        }
        m_guardChanged.wait_until(lock, next);
    }
}

void OfficeSession::StopGuard() {
    {
        std::lock_guard lock(m_guardMutex);
        m_guardStop = true;
    }
    m_guardChanged.notify_all();
    if (m_guardThread.joinable()) m_guardThread.join();
}

bool OfficeSession::IsGone() const {
    if (m_gone) return true;
    bool exited = false;
    {
        std::lock_guard lock(m_processMutex);
        // The launcher ends with the engine (or was ended): a cheap sign before the connection notices.
        exited = !m_process || m_process->HasLauncherExited();
    }
    // Asking also records the loss, so later calls return at the first line. A process that Quit
    // has already taken out counts as exited.
    if (exited) const_cast<OfficeSession*>(this)->MarkGone("the office process has ended");
    return m_gone;
}

void OfficeSession::MarkGone(const std::string& why) {
    // The first reason is the one logged; later ones are dropped.
    if (!m_gone.exchange(true)) OutputDebugStringF("office: %s\n", why.c_str());
}

void OfficeSession::CheckUsable() const {
    if (m_quit) throw OfficeGoneError("the office has been quit");
    if (IsGone()) throw OfficeGoneError("the office has gone");
}

void OfficeSession::Kill(const std::string& why) {
    std::lock_guard lock(m_processMutex);
    if (!m_process) return;
    OutputDebugStringF("office: ending our office: %s\n", why.c_str());
    // Marked before the process dies, so that a call failing because of the kill already finds the
    // office gone, and the log gives this reason rather than the closed connection.
    MarkGone(why);
    m_process->Kill();
}

std::vector<pid_t> OfficeSession::ProcessIds() {
    std::lock_guard lock(m_processMutex);
    return m_process ? m_process->RunningPids() : std::vector<pid_t>{};
}

std::shared_ptr<Deck> OfficeSession::Open(const std::string& path) {
    CheckUsable();
    auto deck = Deck::Load(shared_from_this(), path);
    // Kept weakly: a deck holds its session, so a strong pointer back would keep both alive.
    m_decks.push_back(deck);
    return deck;
}

void OfficeSession::Quit() {
    if (m_quit.exchange(true)) return;
    for (auto& weak : m_decks)
        if (auto deck = weak.lock()) deck->Close();
    m_decks.clear();

    bool asked = false;
    if (!IsGone() && m_desktop.is()) {
        Guard guard(*this, "ending the office", m_options.quitTimeout);
        try {
            asked = m_desktop->terminate();
            if (!asked) OutputDebugString("office: the office refused to terminate\n");
        } catch (...) {
            // It may go down while answering: that is the end we want.
            asked = true;
        }
    }
    if (m_bridge.is()) {
        try {
            // The connection may be down already, so a failure here does not stop the clean-up.
            uno::Reference<lang::XComponent>(m_bridge, uno::UNO_QUERY_THROW)->dispose();
        } catch (...) {}
    }
    m_desktop.clear();
    m_context.clear();
    m_bridge.clear();

    std::unique_ptr<OfficeProcess> process;
    {
        std::lock_guard lock(m_processMutex);
        // Taken out under the lock, so that Kill and ProcessIds on other threads find null from
        // here on, and the waits below do not hold the mutex.
        process = std::move(m_process);
    }
    if (process) {
        // An office that refused to terminate, or could not be asked, gets no quitTimeout of
        // grace: if it still runs it is killed at once. Either way up to 5 s more are allowed for
        // it to go before the process object is dropped.
        if (!asked || !process->WaitForExit(m_options.quitTimeout)) {
            if (process->IsRunning()) {
                OutputDebugString("office: the office did not end by itself; ending it\n");
                process->Kill();
            }
            process->WaitForExit(std::chrono::seconds(5));
        }
        process.reset();   // removes the profile
    }
    MarkGone("the office has been quit");
}

}   // namespace platform::office
