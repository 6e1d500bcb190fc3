#pragma once
// Hands work from any thread to the thread that created the queue, through that thread's Qt
// event loop (the office reports on its own threads; the automation client hears events on
// its own thread, between its messages). Work still queued when the queue closes is dropped.
//
// Thread-safety: construct and Close on the owner thread (which must run a Qt event loop);
// Post from any thread.

#include <functional>
#include <mutex>

class QObject;

namespace platform::office {

class MainThreadQueue {
public:
    MainThreadQueue();
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // True when the calling thread can own a queue (a Qt application object exists).
    static bool Available();

    void Post(std::function<void()> work);
    void Close();

private:
    std::mutex m_mutex;
    QObject* m_context = nullptr;
};

}   // namespace platform::office
