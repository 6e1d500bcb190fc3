#pragma once
// What the slide show container publishes for the recorder's threads (held in the recording
// state, common/RecordingState.h), the names by which the threads find it, and the capture
// rectangle they derive from it.

#include "platform/sync/ManualResetEvent.h"
#include "platform/window/WindowHandle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// What a worker may read of the container's toolbar: the main thread publishes the button
// height here; 0 once the toolbar window is gone.
class PublishedToolBar {
public:
    void Publish(int buttonHeight) { m_buttonHeight.store(buttonHeight); }
    void Withdraw() { m_buttonHeight.store(0); }
    int ButtonHeight() const { return m_buttonHeight.load(); }

private:
    std::atomic<int> m_buttonHeight{0};
};

// The named manual-reset event "PPT_DLG_POSITIONED": created and set by the container, waited on
// by the capture thread, closed by the recorder's release. A waiter keeps its own reference, so
// closing the slot never pulls the event from under it.
class EventHandleSlot {
public:
    std::shared_ptr<platform::ManualResetEvent> Get() const {
        std::lock_guard lock(m_mutex);
        return m_event;
    }
    void Set(std::shared_ptr<platform::ManualResetEvent> event) {
        std::lock_guard lock(m_mutex);
        m_event = std::move(event);
    }
    bool IsOpen() const { return Get() != nullptr; }
    void Close() { Set(nullptr); }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<platform::ManualResetEvent> m_event;
};

inline constexpr const char* kContainerWindowClass = "PPTContainerDlgClass";
inline constexpr const char* kSlideShowWindowTitle = "Velmora - SlideShow ActiveX";
inline constexpr const char* kDlgPositionedEventName = "PPT_DLG_POSITIONED";

// Screen rectangle of the container's client area above its toolbar strip (twice the button
// height; 23 when no toolbar is published). Callable from any thread.
bool GetCaptureRect(platform::HWND container, platform::RECT& rect);
