#include "platform/office/engine/OfficeMainThread.h"

#include "platform/office/engine/OfficeSession.h"
#include "platform/office/engine/UnoRuntime.h"

#include <com/sun/star/awt/AsyncCallback.hpp>
#include <com/sun/star/awt/XCallback.hpp>
#include <cppuhelper/implbase1.hxx>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace platform::office {

using namespace ::com::sun::star;

namespace {

struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr failure;
};

class MainThreadCallback : public cppu::WeakImplHelper1<awt::XCallback> {
public:
    MainThreadCallback(std::function<void()> work, std::shared_ptr<Completion> completion)
        : m_work(std::move(work)), m_completion(std::move(completion)) {}

    void SAL_CALL notify(const uno::Any&) override {
        std::exception_ptr failure;
        try {
            m_work();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(m_completion->mutex);
            m_completion->failure = failure;
            m_completion->finished = true;
        }
        m_completion->done.notify_all();
    }

private:
    std::function<void()> m_work;
    std::shared_ptr<Completion> m_completion;
};

}   // namespace

void RunInOfficeMainThread(OfficeSession& session, const std::string& doing, std::chrono::milliseconds timeout,
                           std::function<void()> work) {
    session.CheckUsable();
    auto completion = std::make_shared<Completion>();
    OfficeSession::Guard guard(session, doing, timeout);
    try {
        uno::Reference<awt::XCallback> callback(new MainThreadCallback(std::move(work), completion));
        awt::AsyncCallback::create(session.Context())->addCallback(callback, uno::Any());
    } catch (...) {
        guard.Rethrow();
    }
    std::unique_lock lock(completion->mutex);
    while (!completion->finished) {
        completion->done.wait_for(lock, std::chrono::milliseconds(100));
        if (completion->finished) break;
        // Ended by the guard, or gone by itself: the callback will never come.
        if (session.IsGone()) {
            if (guard.Expired())
                throw OfficeGoneError(doing + " did not finish within " + std::to_string(timeout.count() / 1000) +
                                      " s; our office was ended");
            throw OfficeGoneError(doing + ": the office has gone");
        }
    }
    if (completion->failure) {
        try {
            std::rethrow_exception(completion->failure);
        } catch (...) {
            guard.Rethrow();
        }
    }
}

}   // namespace platform::office
