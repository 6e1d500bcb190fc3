#pragma once
// Step 1: the welcome texts. Holds no settings.
// Thread-safety: user-interface thread only.

#include <QWizardPage>

class CWelcomePage : public QWizardPage {
public:
    CWelcomePage();
};
