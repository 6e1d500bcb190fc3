// The capture thread: waits for the positioned slide show, opens the writer, runs the frame
// capture loop and reports how it ended.

#include "recorder/Recorder.h"

#include "common/ContainerGlobals.h"
#include "common/RegisteredMessages.h"
#include "common/RecordingState.h"
#include "common/WorkFolder.h"
#include "platform/com/Com.h"
#include "platform/debug/DebugOutput.h"
#include "platform/window/Messages.h"
#include "recorder/CaptureWindows.h"
#include "settings/RegSettings.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

constexpr unsigned int kPositionedTimeoutMs = 10000;

platform::WPARAM ErrorCode(int code) { return platform::WPARAM(std::intptr_t(code)); }

// Steps F3 to F6 of a failure end.
void EndCapture() {
    CRecorder::ReleaseInstance();
    platform::com::CoUninitialize();
    g_recording.CaptureFinished.store(true);
    platform::PostMessage(g_recording.g_hContainerWnd.load(), UWM_SLIDESHOWEND, 0, 0);
    platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_DIALOGEND, 0, 0);
}

// F1 to F6: the container shows the warning for the code (the send waits until the user has
// closed it), then the recording stops and everyone is told that capture has ended.
unsigned int FailureEnd(CRecorder* recorder, int code, const char* endText) {
    platform::SendMessage(g_recording.g_hContainerWnd.load(), UWM_RECORDER_ERROR, ErrorCode(code), 0);
    recorder->StopRecording();
    EndCapture();
    platform::OutputDebugString(endText);
    return 0;
}

// The container creates the event when it has embedded the show, so it may not exist yet when
// Play comes first: wait for it to appear and be set, 10 s in all.
bool WaitForPositionedEvent(unsigned int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (auto event = g_recording.g_hDlgPositionedEvent.Get()) return event->Wait(unsigned(left.count()));
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(50)));
    }
}

}   // namespace

unsigned int RecordAVIThread(CRecorder* recorder) {
    platform::OutputDebugString(
        "*************************RecordAVI Thread Started**********************************\n");
    platform::com::CoInitialize();

    if (!recorder) {
        platform::SendMessage(g_recording.g_hContainerWnd.load(), UWM_RECORDER_ERROR, ErrorCode(kErrorNoRecorder), 0);
        EndCapture();
        platform::OutputDebugString("Thread ended: 'Recorder' Object doesn't get created.\n");
        return 0;
    }

    g_recording.CaptureFrameRate.store(g_recording.CurrentFrameRate.load());
    recorder->m_strVideoPath = WorkFolderFile(CRegSettings().Read(key::AVIFileName), kRawCaptureFileName);

    if (!WaitForPositionedEvent(kPositionedTimeoutMs)) {
        platform::OutputDebugString("RecordAVIThread : Event Timeout.");
        return FailureEnd(recorder, kErrorNotPositioned, "* Thread end due to Event Timeout.\n");
    }

    const CaptureWindows windows = FindCaptureWindows();
    if (!windows.container) {
        platform::OutputDebugString("RecordAVIThread : Ppt Window Not Found");
        return FailureEnd(recorder, kErrorNotPositioned, "* Thread ended: RecordVideo Failed.\n");
    }

    platform::RECT rect;
    GetCaptureRect(windows.container, rect);
    const CaptureSize size = GetCaptureSize(rect);
    recorder->m_nCaptureWidth = size.width;
    recorder->m_nCaptureHeight = size.height;

    if (recorder->m_aviFile.Initialise(recorder->m_strVideoPath, size.width, size.height) != 0)
        return FailureEnd(recorder, kErrorAviInitialise, " * Thread ended : AVI Initialize Failed\n");

    if (const int result = RecordVideo(recorder); result != 0)
        return FailureEnd(recorder, result, "* Thread ended: RecordVideo Failed.\n");

    CRecorder::ReleaseInstance();
    platform::com::CoUninitialize();
    platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_DIALOGEND, 0, 0);
    g_recording.CaptureFinished.store(true);
    platform::OutputDebugString("* Thread end successfully\n");
    return 1;
}
