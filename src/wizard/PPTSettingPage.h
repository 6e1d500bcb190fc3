#pragma once
// Step 4: how the slides advance while they are recorded (1 the presentation's own timings,
// 2 automatically every N seconds, 3 by hand), the interval position 0..29 (N - 1), and
// whether the mouse cursor is drawn into the recording.
// Thread-safety: user-interface thread only.

#include <QWizardPage>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QRadioButton;

class CPPTSettingPage : public QWizardPage {
public:
    CPPTSettingPage();

    void LoadSettings();
    // "PPTSettings": SlideShowCaptureMode, TimeinSec, MouseCapture.
    void SaveSettings();

    std::int32_t SlideShowCaptureMode() const { return m_captureMode; }
    std::int32_t TimeinSec() const { return m_timeInSec; }   // position in the seconds list
    std::int32_t MouseCapture() const { return m_mouseCapture; }

    void initializePage() override;
    bool validatePage() override;

private:
    QRadioButton* m_existingTimings;
    QRadioButton* m_automatic;
    QRadioButton* m_manual;
    QComboBox* m_seconds;
    QCheckBox* m_mouse;
    bool m_loaded = false;

    std::int32_t m_captureMode = 1;
    std::int32_t m_timeInSec = 0;
    std::int32_t m_mouseCapture = 0;
};
