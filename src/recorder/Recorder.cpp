#include "recorder/Recorder.h"

#include "common/ContainerGlobals.h"
#include "common/RegisteredMessages.h"
#include "common/RecordingState.h"
#include "platform/debug/DebugOutput.h"
#include "platform/desktop/ScreenSaverHold.h"
#include "platform/window/Messages.h"
#include "recorder/DefaultOutputLocation.h"
#include "settings/RegSettings.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

constexpr std::int32_t kMaxFrameRate = 1000;   // the loop's interval must stay at least 1 ms

std::mutex g_instanceMutex;
std::shared_ptr<CRecorder> g_instance;

std::mutex g_threadsMutex;
std::condition_variable g_threadsChanged;
int g_runningThreads = 0;

void CaptureThreadEnded() {
    {
        std::lock_guard lock(g_threadsMutex);
        --g_runningThreads;
    }
    g_threadsChanged.notify_all();
}

// The thread's own hold on its recorder ends before the thread is counted as ended, so the
// recorder is gone by the time WaitForCaptureThreads returns.
void CaptureThreadMain(std::shared_ptr<CRecorder> recorder) {
    // A desktop that blanks or locks the screen for lack of input would be recorded.
    {
        platform::desktop::ScreenSaverHold screenOn;
        RecordAVIThread(recorder.get());
    }
    recorder.reset();
    CaptureThreadEnded();
}

}   // namespace

CRecorder* CRecorder::GetInstance() {
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) {
        try {
            g_instance = std::shared_ptr<CRecorder>(new CRecorder());
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return g_instance.get();
}

void CRecorder::ReleaseInstance() {
    try {
        platform::OutputDebugString("ReleaseInstace Started\n");
        if (platform::HWND waitDlg = g_recording.g_hWaitDlg.load()) {
            platform::SendMessage(waitDlg, UWM_DIALOGEND, 0, 0);
            platform::OutputDebugString("CRecorder::ReleaseInstance- Message send\n");
        }
        if (g_recording.g_hDlgPositionedEvent.IsOpen()) g_recording.g_hDlgPositionedEvent.Close();
        std::shared_ptr<CRecorder> released;
        {
            std::lock_guard lock(g_instanceMutex);
            released = std::move(g_instance);
        }
        // Only one caller finds the recorder in the slot; it is destroyed here unless its
        // capture thread still runs, and then when that thread lets go.
        released.reset();
        platform::OutputDebugString("CRecorder::ReleaseInstance- Object deleted\n");
    } catch (const std::exception&) {
        platform::OutputDebugString("Caught Exception in ReleaseInstance()\n");
    }
}

CRecorder::~CRecorder() {
    platform::OutputDebugString("CRecorder::~CRecorder\n");
    m_captureBitmap.Release();
    m_screenGrabber.Close();
    // m_aviFile goes after these, as a member declared before them.
}

bool CRecorder::MouseCapture() const {
    return std::atomic_ref<bool>(const_cast<bool&>(m_bMouseCapture)).load(std::memory_order_relaxed);
}

void CRecorder::StartOrResume() {
    if (g_recording.RecordingPaused.load()) {
        g_recording.RecordingPaused.store(false);
        return;
    }
    StartRecording();
}

int CRecorder::StartRecording() {
    CRegSettings settings;
    // Stored as a folder (with its separator), so that the save names the file itself rather
    // than taking the folder's own name, without an extension, as the recording's name.
    if (settings.Read(key::AVIFileName).empty()) settings.Write(key::AVIFileName, MakeDefaultOutputLocation() + "/");

    g_recording.RecordingActive.store(true);
    LoadCaptureSettings();

    int notStarted = 0;
    if (!m_nThreadStarted.compare_exchange_strong(notStarted, 1)) return 0;   // Play again: no second thread

    std::shared_ptr<CRecorder> self;
    {
        std::lock_guard lock(g_instanceMutex);
        if (g_instance.get() == this) self = g_instance;
    }
    bool created = false;
    if (self) {
        {
            std::lock_guard lock(g_threadsMutex);
            ++g_runningThreads;
        }
        try {
            std::thread(CaptureThreadMain, std::move(self)).detach();
            created = true;
        } catch (const std::system_error&) {
            CaptureThreadEnded();
        }
    }
    if (!created) {
        // Nothing would ever end the capture: end it as the thread's failure end does, so the
        // user sees why and the progress dialog does not wait for a thread that never ran.
        platform::OutputDebugString("CRecorder::StartRecording : Unable to create the capture thread\n");
        const platform::HWND container = g_recording.g_hContainerWnd.load();
        platform::SendMessage(container, UWM_RECORDER_ERROR, platform::WPARAM(std::intptr_t(kErrorNoRecorder)), 0);
        StopRecording();
        g_recording.CaptureFinished.store(true);
        platform::PostMessage(container, UWM_SLIDESHOWEND, 0, 0);
        platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_DIALOGEND, 0, 0);
    }
    return 0;
}

void CRecorder::PauseRecording() { g_recording.RecordingPaused.store(true); }

void CRecorder::StopRecording() {
    if (!g_recording.RecordingActive.load()) return;
    g_recording.RecordingPaused.store(false);
    g_recording.RecordingActive.store(false);
}

void CRecorder::LoadCaptureSettings() {
    CRegSettings settings;
    std::int32_t frameRate = settings.Read(key::FrameRate);
    if (frameRate < 1) {
        platform::OutputDebugStringF("CRecorder::LoadCaptureSettings : FrameRate %d refused, using %d\n", frameRate,
                                     key::FrameRate.defaultNumber);
        frameRate = key::FrameRate.defaultNumber;
    } else if (frameRate > kMaxFrameRate) {
        platform::OutputDebugStringF("CRecorder::LoadCaptureSettings : FrameRate %d limited to %d\n", frameRate,
                                     kMaxFrameRate);
        frameRate = kMaxFrameRate;
    }
    g_recording.CurrentFrameRate.store(frameRate);

    std::int32_t quality = settings.Read(key::QualityFactor);
    g_recording.CurrentQuality.store(std::clamp<std::int32_t>(quality, 0, 100));

    const bool mouse = settings.Read(key::MouseCapture) != 0;
    std::atomic_ref<bool>(m_bMouseCapture).store(mouse, std::memory_order_relaxed);
}

int CRecorder::RunningCaptureThreads() {
    std::lock_guard lock(g_threadsMutex);
    return g_runningThreads;
}

bool CRecorder::WaitForCaptureThreads(unsigned int timeoutMs) {
    std::unique_lock lock(g_threadsMutex);
    return g_threadsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_runningThreads == 0; });
}

CaptureSize GetCaptureSize(const platform::RECT& rect) {
    const int width = std::max(0, rect.right - rect.left);
    const int height = std::max(0, rect.bottom - rect.top);
    return {width - width % 4, height - height % 4};
}
