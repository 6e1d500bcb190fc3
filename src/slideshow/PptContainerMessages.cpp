// The container's handlers of the program's registered messages.

#include "slideshow/PptContainerDlg.h"

#include "common/RecordingState.h"
#include "common/UnattendedRun.h"
#include "common/ContainerGlobals.h"
#include "common/RegisteredMessages.h"
#include "platform/debug/DebugOutput.h"
#include "platform/window/HostWindow.h"
#include "platform/window/Windows.h"

#include <algorithm>
#include <cstdint>

using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

bool CPptContainerDlg::OnRegisteredMessage(unsigned int message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    struct Route {
        unsigned int message;
        LRESULT (CPptContainerDlg::*handler)(WPARAM, LPARAM);
    };
    const Route routes[] = {
        {UWM_ONE_INSTANCE, &CPptContainerDlg::OnOneInstance},
        {UWM_SLIDESHOWEND, &CPptContainerDlg::OnSlideShowEnd},
        {UWM_IS_SLIDESHOW_ENDED, &CPptContainerDlg::IsSlideShowEndReached},
        {UWM_RECORDER_ERROR, &CPptContainerDlg::OnRecorderError},
        {UWM_CONTINUESLIDESHOW, &CPptContainerDlg::OnContinueSlideShow},
        {UWM_STARTRECORDING, &CPptContainerDlg::OnStartRecording},
        {UWM_SLIDESHOWLAUNCHERROR, &CPptContainerDlg::OnSlideShowLaunchError},
        {UWM_SHOWTASKBAR, &CPptContainerDlg::OnShowTaskbar},
        {UWM_SHOWPPTCONTAINERDLG, &CPptContainerDlg::OnShowContainer},
    };
    for (const Route& route : routes) {
        if (route.message == message) {
            result = (this->*route.handler)(wParam, lParam);
            return true;
        }
    }
    return false;
}

LRESULT CPptContainerDlg::OnOneInstance(WPARAM, LPARAM) { return static_cast<LRESULT>(UWM_ONE_INSTANCE); }

LRESULT CPptContainerDlg::OnSlideShowEnd(WPARAM, LPARAM) {
    if (m_bStartedCompletely) {
        platform::OutputDebugString("CPptContainerDlg::OnSlideShowEnd\n");
        OnClickedBtnStop();
    }
    return 1;
}

LRESULT CPptContainerDlg::IsSlideShowEndReached(WPARAM, LPARAM) {
    if (m_bStopped || g_recording.g_bSlideShowEnded.load()) return 1;
    bool endReached = false;
    try {
        if (m_pptSlideShowWindow.m_lpDispatch) {
            if (platform::com::IDispatch* viewDispatch = m_pptSlideShowWindow.get_View()) {
                ppt::CSlideShowView view(viewDispatch);
                AdvanceForRender();
                const std::int32_t position = view.get_CurrentShowPosition();
                // A count that was never read (0) says nothing about the end.
                endReached = m_nSlideCount > 0 && position == m_nSlideCount + 1;
                TellSlideShown(position);
                if (!endReached) endReached = DriveAutomaticShow(view, position);
                // After the schedule: a still stretch lasts until its next moment.
                ScheduleRender(view, position);
            }
        }
    } catch (...) {
        platform::OutputCaughtException("Caught exception in CPptContainerDlg::IsSlideShowEndReached");
        return 1;
    }
    if (endReached && !m_bStopped) OnClickedBtnStop();
    return 1;
}

// An unattended run notes when each slide came on screen, at the recording's time (chapters).
void CPptContainerDlg::TellSlideShown(std::int32_t position) {
    const UnattendedRun* run = CurrentUnattendedRun();
    if (!run || !run->onSlideShown || position < 1 || position > m_nSlideCount || position == m_nToldSlide) return;
    m_nToldSlide = position;
    // The start of the frame the last pass filled: where the slide is in the video.
    run->onSlideShown(position, RecordedSeconds());
}

LRESULT CPptContainerDlg::OnRecorderError(WPARAM wParam, LPARAM lParam) {
    g_recording.g_bRecorderErrorShown.store(true);
    // The code travels as a signed value in the unsigned parameter.
    const int code = static_cast<std::int32_t>(static_cast<std::intptr_t>(wParam));
    ShowVelmoraWarning(RecorderErrorText(code));
    if (const platform::HWND waitDialog = g_recording.g_hWaitDlg.load())
        platform::SendMessage(waitDialog, UWM_RECORDER_ERROR, wParam, lParam);
    return 1;
}

LRESULT CPptContainerDlg::OnContinueSlideShow(WPARAM, LPARAM) {
    EmbedSlideShowWindow();
    platform::SendMessage(Handle(), UWM_STARTRECORDING, 0, 0);
    return 1;
}

LRESULT CPptContainerDlg::OnStartRecording(WPARAM, LPARAM) {
    if (m_bRecordAutomatically) OnClickedBtnPlay();
    EnumSlideShowWindows();
    return 1;
}

LRESULT CPptContainerDlg::OnSlideShowLaunchError(WPARAM, LPARAM) {
    OnClickedBtnStop();
    return 1;
}

LRESULT CPptContainerDlg::OnShowTaskbar(WPARAM wParam, LPARAM) {
    if (wParam != 0) m_taskbar.Show();
    else m_taskbar.Hide();
    return 1;
}

LRESULT CPptContainerDlg::OnShowContainer(WPARAM wParam, LPARAM) {
    // Straight on the X window: hiding the dialog through Qt would end its modal loop. Hidden by
    // iconifying: the capture thread may still be looking the container up by its class.
    if (wParam != 0) platform::RestoreWindow(Handle());
    else platform::MinimizeWindow(Handle());
    return 1;
}
