#pragma once
// Step 4: how the slides advance while the show is recorded, and whether the mouse cursor is
// drawn into the recording. Restores the previous run's choices; Next takes them.
// Thread-safety: user-interface thread only.

#include "wizard/DialogPage.h"

#include <cstdint>

class CPPTSettingPage : public CDialogPage {
public:
    CPPTSettingPage();

    void LoadSettings();
    // "PPTSettings": SlideShowCaptureMode, TimeinSec, MouseCapture.
    void SaveSettings();

    std::int32_t SlideShowCaptureMode() const { return m_captureMode; }
    std::int32_t TimeinSec() const { return m_timeInSec; }   // position in the seconds list
    std::int32_t MouseCapture() const { return m_mouseCapture; }

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardNext() override;

private:
    void EnableIntervalList();

    std::int32_t m_captureMode = 1;
    std::int32_t m_timeInSec = 0;
    std::int32_t m_mouseCapture = 0;
};
