// The container's toolbar commands: Play, Pause, Stop, Next slide.

#include "slideshow/PptContainerDlg.h"

#include "common/ContainerGlobals.h"
#include "common/RecordingState.h"
#include "common/RegisteredMessages.h"
#include "convert/RunOutputVideo.h"
#include "convert/WaitDlg.h"
#include "platform/debug/DebugOutput.h"
#include "recorder/Recorder.h"
#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "slideshow/ContainerToolBar.h"

namespace {
constexpr int IDOK = 1;

QString Caption(int stringId) { return QString::fromStdString(resources::LoadString(stringId)); }
}   // namespace

void CPptContainerDlg::OnClickedBtnPlay() {
    try {
        if (IsTimedCaptureMode(m_nCaptureMode)) ResumeSlideShow();
        ActivatePPTWindow();
        if (CRecorder* recorder = CRecorder::GetInstance()) recorder->StartOrResume();
        SetButtonStates(false, true, true);
        m_bRecording = true;
        setWindowTitle(Caption(resources::IDS_CAPTION_RECORDING));
        if (m_pptpresentation.m_lpDispatch) {
            if (platform::com::IDispatch* slides = m_pptpresentation.get_Slides()) {
                ppt::CSlides slideCollection(slides);
                m_nSlideCount = slideCollection.get_Count();
            }
        }
    } catch (...) {
        platform::OutputCaughtException("Caught exception in CPptContainerDlg::OnClickedBtnPlay");
    }
}

void CPptContainerDlg::OnClickedBtnPause() {
    try {
        SetButtonStates(true, false, m_wndToolBar && m_wndToolBar->IsButtonEnabled(resources::ID_BTN_STOP));
        if (CRecorder* recorder = CRecorder::GetInstance()) recorder->PauseRecording();
        setWindowTitle(Caption(resources::IDS_CAPTION_PAUSED));
        if (IsTimedCaptureMode(m_nCaptureMode)) PauseSlideShow();
        ActivatePPTWindow();
    } catch (...) {
        platform::OutputCaughtException("Caught exception in  CPptContainerDlg::OnClickedBtnPause");
    }
}

void CPptContainerDlg::OnClickedBtnStop() {
    // Stop runs once, whichever way it was reached first.
    if (m_bStopped) return;
    try {
        platform::PostMessage(Handle(), UWM_SHOWTASKBAR, 1, 0);
        if (m_bRecording) setWindowTitle(Caption(resources::IDS_CAPTION_SAVING));
        if (CRecorder* recorder = CRecorder::GetInstance()) recorder->StopRecording();
        m_bStopped = true;
        if (IsTimedCaptureMode(m_nCaptureMode) && !g_recording.g_bSlideShowEnded.load() &&
            m_pptSlideShowWindow.m_lpDispatch)
            PauseSlideShow();
        SetButtonStates(false, false, false);
        if (m_wndToolBar) m_wndToolBar->EnableButton(resources::ID_BTN_NEXTSLIDE, false);

        if (m_bRecording) {
            // Hides the container once the progress dialog's modal loop handles it.
            platform::PostMessage(Handle(), UWM_SHOWPPTCONTAINERDLG, 0, 0);
            CWaitDlg waitDialog(nullptr);
            setFocus();
            // A capture that failed has nothing to deliver; one that ended well before this
            // point still needs the dialog to move or convert its recording.
            if (g_recording.CaptureFinished.load() && g_recording.g_bRecorderErrorShown.load()) RunOutputVideo();
            else RunWaitDialog(waitDialog);   // and the video opens when it was delivered
            platform::OutputDebugString("Wait dialog ended\n");
        }
        repaint();
        DoCleanup();
        done(IDOK);
    } catch (...) {
        platform::OutputCaughtException("Caught exception in  CPptContainerDlg::OnClickedBtnStop");
    }
}

void CPptContainerDlg::OnClickedBtnNextSlide() {
    try {
        if (!m_pptSlideShowWindow.m_lpDispatch) return;
        platform::com::IDispatch* viewDispatch = m_pptSlideShowWindow.get_View();
        if (!viewDispatch) return;
        ppt::CSlideShowView view(viewDispatch);
        const std::int32_t position = view.get_CurrentShowPosition();
        const std::int32_t count = GetSlideCount();
        if (position == count + 1) {
            // The show stands after its last slide: Next ends the capture.
            if (m_wndToolBar) m_wndToolBar->EnableButton(resources::ID_BTN_NEXTSLIDE, false);
            OnClickedBtnStop();
        } else {
            view.Next();
        }
    } catch (...) {
        platform::OutputCaughtException("Caught exception in CPptContainerDlg::OnClickedBtnNextSlide");
    }
}
