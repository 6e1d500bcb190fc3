#include "platform/office/automation/MainThreadQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

namespace platform::office {

MainThreadQueue::MainThreadQueue() : m_context(new QObject()) {}

MainThreadQueue::~MainThreadQueue() { Close(); }

bool MainThreadQueue::Available() { return QCoreApplication::instance() != nullptr; }

void MainThreadQueue::Post(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    if (!m_context) return;
    QMetaObject::invokeMethod(
        m_context, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

void MainThreadQueue::Close() {
    QObject* context = nullptr;
    {
        std::lock_guard lock(m_mutex);
        context = m_context;
        m_context = nullptr;
    }
    // Deleting the context drops the work still posted to it.
    delete context;
}

}   // namespace platform::office
