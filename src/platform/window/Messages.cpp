#include "platform/window/Messages.h"

#include "platform/debug/DebugOutput.h"
#include "platform/window/RemoteMessages.h"
#include "platform/x11/XConnection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace platform {
namespace {

// A send to a window of another process through SendMessage, which has no time-out of its own.
constexpr unsigned int kForeignSendTimeoutMs = 5000;

// ---- message numbers ----------------------------------------------------------------------

struct MessageNumbers {
    std::mutex mutex;
    std::unordered_map<std::string, unsigned int> byName;
    std::unordered_set<unsigned int> numbers;
};

MessageNumbers& Numbers() {
    static MessageNumbers numbers;   // first use may come from another module's static init
    return numbers;
}

// Without a display: the same number for the same name in every process, in the range the
// window system uses for registered messages.
unsigned int NumberFromName(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return 0xC000u + hash % 0x4000u;
}

bool IsRegisteredNumber(unsigned int number) {
    MessageNumbers& n = Numbers();
    std::lock_guard lock(n.mutex);
    return n.numbers.count(number) != 0;
}

// ---- one send that waits --------------------------------------------------------------------

class PendingSend {
public:
    void Finish(bool delivered, LRESULT result) {
        {
            std::lock_guard lock(m_mutex);
            if (m_done) return;
            m_done = true;
            m_delivered = delivered;
            m_result = result;
        }
        m_finished.notify_all();
    }
    // False when the time-out passed first.
    bool Wait(std::optional<unsigned int> timeoutMs) {
        std::unique_lock lock(m_mutex);
        if (!timeoutMs) {
            m_finished.wait(lock, [this] { return m_done; });
            return true;
        }
        return m_finished.wait_for(lock, std::chrono::milliseconds(*timeoutMs), [this] { return m_done; });
    }
    bool Delivered() {
        std::lock_guard lock(m_mutex);
        return m_delivered;
    }
    LRESULT Result() {
        std::lock_guard lock(m_mutex);
        return m_result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    bool m_delivered = false;
    LRESULT m_result = 0;
};

struct RemoteReply {
    HWND window = 0;
    unsigned long serial = 0;
};

}   // namespace

class MessageReceiver;

// What the dispatcher knows of one MessageTarget. Shared with the events queued for it, so a
// late event finds the target gone instead of a dangling pointer.
struct TargetState {
    MessageTarget* target = nullptr;
    MessageReceiver* receiver = nullptr;   // lives in the owner thread
    std::thread::id owner;
    std::atomic<bool> alive{true};
    int dispatching = 0;                     // owner thread only
    std::set<unsigned int> acceptedRemote;   // under the dispatcher's lock
};

namespace {

// An event goes from the thread that posts it to the one that receives it through Qt's event
// queue, whose futex-based lock ThreadSanitizer does not see in a Qt not built with it; a
// thread-sanitized build is told of the hand-over here, so that what the poster wrote before is
// known to come before what the receiver reads. Nothing in any other build.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_release(void* address);
extern "C" void __tsan_acquire(void* address);
void HandOver(void* event) { __tsan_release(event); }
void TakeOver(void* event) { __tsan_acquire(event); }
#else
void HandOver(void*) {}
void TakeOver(void*) {}
#endif

class MessageEvent : public QEvent {
public:
    static QEvent::Type EventType() {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }

    MessageEvent(std::shared_ptr<TargetState> targetState, unsigned int number, WPARAM first, LPARAM second,
                 std::shared_ptr<PendingSend> pendingSend, std::optional<RemoteReply> remoteReply)
        : QEvent(EventType()),
          state(std::move(targetState)),
          message(number),
          wParam(first),
          lParam(second),
          pending(std::move(pendingSend)),
          reply(remoteReply) {
        HandOver(this);
    }

    // Dropped unhandled (the target's receiver went away): the waiting sender gets 0.
    ~MessageEvent() override {
        if (pending) pending->Finish(false, 0);
    }

    std::shared_ptr<TargetState> state;
    unsigned int message;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<PendingSend> pending;
    std::optional<RemoteReply> reply;
};

}   // namespace

class MessageReceiver : public QObject {
protected:
    bool event(QEvent* e) override;
};

// Our registered ClientMessages arrive on Qt's X connection; the rest stays Qt's.
class RemoteMessageFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

class MessageDispatcher {
public:
    static MessageDispatcher& Instance() {
        static MessageDispatcher dispatcher;
        return dispatcher;
    }

    void Register(MessageTarget* target) {
        auto state = std::make_shared<TargetState>();
        state->target = target;
        state->owner = std::this_thread::get_id();
        state->receiver = new MessageReceiver;
        if (target->m_window && state->receiver->thread() != target->m_window->thread())
            state->receiver->moveToThread(target->m_window->thread());
        std::shared_ptr<TargetState> replaced;
        {
            std::lock_guard lock(m_mutex);
            std::shared_ptr<TargetState>& slot = m_targets[target->m_handle];
            replaced = std::exchange(slot, std::move(state));
            if (replaced) replaced->alive = false;
        }
        // A newer target of the same window takes its messages; the older one's receiver goes.
        if (replaced) Retire(*replaced);
    }

    void Unregister(MessageTarget* target) {
        std::shared_ptr<TargetState> state;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_targets.find(target->m_handle);
            if (it == m_targets.end() || it->second->target != target) return;
            state = std::move(it->second);
            m_targets.erase(it);
            state->alive = false;
        }
        // Other processes must not wait on a window that takes nothing any more.
        if (!state->acceptedRemote.empty() && IsXcb()) remote::Advertise(target->m_handle, {});
        Retire(*state);
    }

    void Accept(MessageTarget* target, unsigned int message) {
        std::vector<unsigned int> accepted;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_targets.find(target->m_handle);
            if (it == m_targets.end()) return;
            it->second->acceptedRemote.insert(message);
            accepted.assign(it->second->acceptedRemote.begin(), it->second->acceptedRemote.end());
        }
        if (IsXcb()) {
            remote::Advertise(target->m_handle, accepted);
            ListenOnApplication();
        }
    }

    bool Post(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam) {
        if (!window) return false;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_targets.find(window);
            if (it != m_targets.end()) {
                QCoreApplication::postEvent(
                    it->second->receiver, new MessageEvent(it->second, message, wParam, lParam, nullptr, std::nullopt));
                return true;
            }
        }
        return remote::Post(window, message, wParam, lParam);
    }

    // False when nothing handled the message (gone, time-out, no display); result is then 0.
    bool Send(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam, std::optional<unsigned int> timeoutMs,
              LRESULT& result) {
        result = 0;
        if (!window) return false;
        std::shared_ptr<TargetState> direct;
        std::shared_ptr<PendingSend> pending;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_targets.find(window);
            if (it != m_targets.end()) {
                if (it->second->owner == std::this_thread::get_id()) {
                    direct = it->second;
                } else {
                    pending = std::make_shared<PendingSend>();
                    QCoreApplication::postEvent(it->second->receiver, new MessageEvent(it->second, message, wParam,
                                                                                       lParam, pending, std::nullopt));
                }
            }
        }
        if (direct) return Invoke(*direct, message, wParam, lParam, result);
        if (pending) {
            if (!pending->Wait(timeoutMs)) return false;
            result = pending->Result();
            return pending->Delivered();
        }
        return remote::Send(window, message, wParam, lParam, timeoutMs.value_or(kForeignSendTimeoutMs), &result);
    }

    // Runs on the owner thread.
    static bool Invoke(TargetState& state, unsigned int message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        result = 0;
        if (!state.alive) return false;
        ++state.dispatching;
        LRESULT handlerResult = 0;
        if (state.target->OnRegisteredMessage(message, wParam, lParam, handlerResult)) result = handlerResult;
        --state.dispatching;
        return true;
    }

    static void Deliver(MessageEvent& event) {
        TakeOver(&event);
        LRESULT result = 0;
        bool delivered = Invoke(*event.state, event.message, event.wParam, event.lParam, result);
        if (event.pending) event.pending->Finish(delivered, result);
        if (delivered && event.reply && event.reply->window)
            remote::Reply(event.reply->window, event.reply->serial, event.message, result);
    }

    // A ClientMessage on Qt's connection (GUI thread). True when it was one of ours.
    bool OnRemoteMessage(HWND window, unsigned int type, std::uint8_t format, const std::uint32_t* data) {
        if (!IsRegisteredNumber(type)) return false;
        std::lock_guard lock(m_mutex);
        auto it = m_targets.find(window);
        // Events on Qt's connection are for windows of this process: one without a target
        // takes nothing, and Qt need not hear of it.
        if (it == m_targets.end()) return true;
        if (format != 32 || it->second->acceptedRemote.count(type) == 0) return true;   // not taken from outside
        RemoteReply reply{static_cast<HWND>(data[2]), data[3]};
        QCoreApplication::postEvent(
            it->second->receiver,
            new MessageEvent(it->second, type, static_cast<WPARAM>(data[0]),
                             static_cast<LPARAM>(static_cast<std::int32_t>(data[1])), nullptr, reply));
        return true;
    }

private:
    // Deleting the receiver drops the events still queued for it, which wakes their senders.
    // Only its own thread may delete it at once, and only when no message is being handled.
    static void Retire(TargetState& state) {
        if (state.receiver->thread() == QThread::currentThread() && state.dispatching == 0) delete state.receiver;
        else state.receiver->deleteLater();
        state.receiver = nullptr;
    }

    static bool IsXcb() { return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb"); }

    // GUI thread.
    void ListenOnApplication() {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || m_listeningOn == app) return;
        app->installNativeEventFilter(&m_filter);
        m_listeningOn = app;
    }

    std::mutex m_mutex;
    std::map<HWND, std::shared_ptr<TargetState>> m_targets;
    RemoteMessageFilter m_filter;
    QPointer<QCoreApplication> m_listeningOn;
};

bool MessageReceiver::event(QEvent* e) {
    if (e->type() != MessageEvent::EventType()) return QObject::event(e);
    MessageDispatcher::Deliver(*static_cast<MessageEvent*>(e));
    return true;
}

bool RemoteMessageFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
    return MessageDispatcher::Instance().OnRemoteMessage(client->window, client->type, client->format,
                                                         client->data.data32);
}

// ---- public functions ---------------------------------------------------------------------

unsigned int RegisterWindowMessage(std::string_view name) {
    if (name.empty()) return 0;
    MessageNumbers& n = Numbers();
    std::lock_guard lock(n.mutex);
    std::string key(name);
    auto it = n.byName.find(key);
    if (it != n.byName.end()) return it->second;
    unsigned int number = 0;
    if (x11::XDisplay* display = x11::ThreadDisplay())
        number = static_cast<unsigned int>(x11::InternAtom(display, key.c_str()));
    if (number == 0) number = NumberFromName(name);
    n.byName.emplace(std::move(key), number);
    n.numbers.insert(number);
    return number;
}

bool PostMessage(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam) {
    return MessageDispatcher::Instance().Post(window, message, wParam, lParam);
}

LRESULT SendMessage(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    MessageDispatcher::Instance().Send(window, message, wParam, lParam, std::nullopt, result);
    return result;
}

bool SendMessageTimeout(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam, unsigned int timeoutMs,
                        LRESULT* result) {
    LRESULT r = 0;
    bool ok = MessageDispatcher::Instance().Send(window, message, wParam, lParam, timeoutMs, r);
    if (result) *result = r;
    return ok;
}

MessageTarget::MessageTarget(QWidget* window) : m_window(window) {
    if (!window) return;
    m_handle = static_cast<HWND>(window->winId());
    MessageDispatcher::Instance().Register(this);
}

MessageTarget::~MessageTarget() {
    if (m_handle) MessageDispatcher::Instance().Unregister(this);
}

void MessageTarget::AcceptFromOtherProcesses(unsigned int message) {
    MessageDispatcher::Instance().Accept(this, message);
}

}   // namespace platform
