#pragma once
// The configuration wizard: five pages in the order the user meets them, exterior Welcome and
// Finish pages with the watermark, interior pages with the header band; Back, Next, Finish,
// Cancel and Help. The sheet owns the pages; they keep the user's choices until Finish, and the
// application then has each page save its values and reads a few straight from the pages.
// Thread-safety: user-interface thread only.

#include "wizard/AVSettingPage.h"
#include "wizard/FilePropPage.h"
#include "wizard/FinishPage.h"
#include "wizard/PPTSettingPage.h"
#include "wizard/WelcomePage.h"

#include <QWizard>
#include <memory>

inline constexpr int ID_WIZFINISH = 12325;   // modal result of Finish
inline constexpr int IDCANCEL = 2;

class CWizardPropSheet : public QWizard {
public:
    // captionId: string number of the caption (102, "Velmora"); startPage: index of the first page.
    CWizardPropSheet(int captionId, QWidget* parent, int startPage);
    ~CWizardPropSheet() override;

    // The sheet is always a wizard; kept so the start-up reads as it is meant.
    void SetWizardMode() {}

    // Runs the wizard modally: ID_WIZFINISH after Finish, IDCANCEL after Cancel or close.
    // While it runs the sheet answers the running-instance question of a second start.
    int DoModal();

    // Enables Back, Next and Finish as the set asks (PSWIZB_*), once the events queued now are
    // handled: the page that asks is still being activated.
    void PostWizardButtons(int buttons);
    // The set last applied.
    int WizardButtons() const { return m_buttons; }

    CWelcomePage& WelcomePage() { return *m_welcome; }
    CFilePropPage& FilePropPage() { return *m_fileProp; }
    CAVSettingPage& AVSettingPage() { return *m_avSetting; }
    CPPTSettingPage& PPTSettingPage() { return *m_pptSetting; }
    CFinishPage& FinishPage() { return *m_finish; }

protected:
    // F1 that no page takes (the focus on the sheet's own buttons): the Welcome topic.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class InstanceAnswer;
    void ApplyWizardButtons();
    void FitPages();

    CWelcomePage* m_welcome;
    CFilePropPage* m_fileProp;
    CAVSettingPage* m_avSetting;
    CPPTSettingPage* m_pptSetting;
    CFinishPage* m_finish;
    int m_startPage;
    int m_buttons = 0;
    std::unique_ptr<InstanceAnswer> m_instanceAnswer;
};
