#pragma once
// Step 5: whether recording starts as soon as the slide show runs. The flag is taken from the
// check box only when the user presses Finish.
// Thread-safety: user-interface thread only.

#include "wizard/DialogPage.h"

#include <cstdint>

class CFinishPage : public CDialogPage {
public:
    CFinishPage();

    void LoadSettings();
    // "Finish": RecordAutomatically.
    void SaveSettings();

    // 1 when "&Start recording automatically" was checked at Finish, else 0.
    std::int32_t RecordAutomatically() const { return m_recordAutomatically; }

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardNext() override;   // Finish

private:
    std::int32_t m_recordAutomatically = 0;
};
