#pragma once
// The dialog that hosts the running slide show: it starts the show through the engine's
// automation objects on its first paint, takes the engine's show window in as a child sized to
// the video, offers Play, Pause, Stop and Next slide, answers the program's registered messages,
// and publishes what the recorder's threads need to find the capture area.
//
// Thread-safety: main thread only (a Qt dialog and the automation apartment). Other threads reach
// it through the registered messages (platform::SendMessage / PostMessage to Handle()), the
// positioned event and the values in ContainerGlobals.h.

#include "platform/com/Com.h"
#include "platform/pulse/PresentationSoundRoute.h"
#include "platform/window/Messages.h"
#include "platform/window/Taskbar.h"
#include "slideshow/AutomaticShowSchedule.h"
#include "settings/Catalogue.h"
#include "slideshow/PowerPointObjects.h"

#include <QDialog>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CContainerToolBar;
class QTimer;
class PPTEventSink;

class CPptContainerDlg : public QDialog, public platform::MessageTarget {
public:
    CPptContainerDlg(const std::string& presentationFile, int captureMode, float slideInterval, int videoWidth,
                     int videoHeight, bool recordAutomatically, QWidget* parent);
    ~CPptContainerDlg() override;

    // Runs the dialog modally. -1 when the window class was not registered first.
    int DoModal();

    // --- The engine's automation (PptContainerAutomation.cpp) ---
    bool IsPowerPointRunning();
    bool GetDefaultPowerpointProgID(std::string& progId);
    platform::com::HRESULT RunSlideShow();
    // The "own timings" mode of an unattended run: untimed slides get the run's interval.
    void PrepareOwnTimings();
    void TellSlideShown(std::int32_t position);

    // --- A render run's schedule (PptContainerRender.cpp) ---
    // Notes whether a slide that ends by itself holds nothing that moves beside its transition
    // and effects (render runs only).
    void NoteSlideTiming(std::int32_t index, bool timed);
    // On every pass: the show's next moment, while the slide stands still until then.
    void ScheduleRender(ppt::CSlideShowView& view, std::int32_t position);
    // The capture loop skipped the wait: the schedule, reading its clock, goes on by itself.
    void AdvanceForRender();
    // --- The show that runs by itself (PptContainerAutomaticShow.cpp) ---
    // Modes 1 and 2, once the slide times are set: the schedule of every timed slide's click
    // steps and change, which the capture loop's passes then drive.
    void PrepareAutomaticShow();
    // True once the schedule has left the last slide.
    bool DriveAutomaticShow(ppt::CSlideShowView& view, std::int32_t position);
    // The same between two passes, when a moment comes before the next one.
    void DriveAutomaticShowNow();
    void TellClickStep(std::int32_t slide, std::int32_t step, double seconds);
    static double RecordedSeconds();
    // The recording's unpaused time now, in seconds.
    static double RecordingNow();
    // An unattended run that wants them is told each slide's speaker notes.
    void TellSpeakerNotes();
    void TellSlideMedia();
    // View operations: each reads the show window's View first; they throw on failure.
    void ResumeSlideShow();
    void PauseSlideShow();
    void AdvanceSlideShow();
    std::int32_t GetCurrentShowPosition();   // -1 when there is no view
    std::int32_t GetSlideCount();
    void ActivatePPTWindow();
    void DoCleanup();
    // Forced end of the engine: only the engine processes this program started.
    void KillPowerPoint();
    void TerminatePowerPointProcess(unsigned long processId);

    // --- The window (PptContainerDlg.cpp) ---
    bool OnInitDialog();
    void PositionWindow(platform::HWND slideShowWindow);
    // Device pixels per logical pixel of this window (2 under a desktop scale of 2).
    double DeviceScale() const;
    void EmbedSlideShowWindow();
    static bool FindSlideShowWindowProc(platform::HWND child);

    // --- Commands (PptContainerCommands.cpp) ---
    void OnClickedBtnPlay();
    void OnClickedBtnPause();
    void OnClickedBtnStop();
    void OnClickedBtnNextSlide();
    void OnOK();
    void OnCancel();

    // --- Registered messages (PptContainerMessages.cpp) ---
    platform::LRESULT OnOneInstance(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT OnSlideShowEnd(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT IsSlideShowEndReached(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT OnRecorderError(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT OnContinueSlideShow(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT OnStartRecording(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT OnSlideShowLaunchError(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT OnShowTaskbar(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT OnShowContainer(platform::WPARAM wParam, platform::LPARAM lParam);

    CContainerToolBar* ToolBar() const { return m_wndToolBar; }

    // Arguments, reduced video size and state (read by tests as by the handlers).
    std::string m_pszPresentationFile;
    std::int32_t m_nCaptureMode;
    float m_fSlideInterval;
    std::int32_t m_nVideoWidth;
    std::int32_t m_nVideoHeight;
    bool m_bRecordAutomatically;
    bool m_bRecording = false;
    bool m_bStopped = false;
    std::int32_t m_nSlideCount = 0;
    std::int32_t m_nToldSlide = 0;   // the last slide an unattended run was told of
    // A render run's slides: whether each holds nothing that moves beside its transition and effects.
    std::vector<bool> m_slideStill;
    bool m_bPPTAlreadyRunning = false;
    bool m_bStartedCompletely = false;

    // Automation members.
    ppt::CApplication m_pptapp;
    ppt::CPresentation m_pptpresentation;
    ppt::CSlideShowSettings m_slideshow;
    ppt::CSlideShowWindow m_pptSlideShowWindow;
    platform::com::IConnectionPoint* m_pIConnectionPoint = nullptr;
    PPTEventSink* m_pEventSink = nullptr;
    std::optional<AutomaticShowSchedule> m_schedule;   // modes 1 and 2
    QTimer* m_stepTimer = nullptr;                     // keeps a moment that comes between two passes

protected:
    bool OnRegisteredMessage(unsigned int message, platform::WPARAM wParam, platform::LPARAM lParam,
                             platform::LRESULT& result) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void accept() override;
    void reject() override;

public:
    // Ends the modal loop (the platform's EndDialog); the hosted show window goes back to the
    // root window first.
    void done(int result) override;

private:
    bool CreateToolBar();
    void LayoutToolBar();
    void OnFirstPaint();
    void EnumSlideShowWindows();
    void ReleaseEmbeddedWindows();
    void ReleaseConnection();
    void SetButtonStates(bool play, bool pause, bool stop);

    CContainerToolBar* m_wndToolBar = nullptr;
    platform::TaskbarGuard m_taskbar;
    // The presentation's own sound on its way to the recording, while the container lives.
    std::unique_ptr<platform::pulse::PresentationSoundRoute> m_presentationSound;
    std::vector<platform::HWND> m_embeddedWindows;   // show windows taken in, handed back on every way out
    bool m_bFirstPaintDone = false;
    bool m_bOleInitialised = false;
};

// Registers the container's window class "PPTContainerDlgClass"; must run before the container exists.
void RegisterContainerClass();

// A warning box with the caption "Velmora" (modal; returns when the user dismissed it).
void ShowVelmoraWarning(const std::string& text);
