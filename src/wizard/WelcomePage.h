#pragma once
// Step 1: the welcome texts over the watermark. Holds no settings.
// Thread-safety: user-interface thread only.

#include "wizard/DialogPage.h"

class CWelcomePage : public CDialogPage {
public:
    CWelcomePage();
    void OnInitDialog() override;
    void OnSetActive() override;
};
