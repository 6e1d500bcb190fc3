#include "wizard/FinishPage.h"

#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "settings/RegSettings.h"
#include "wizard/HelpTopics.h"

#include <QCheckBox>
#include <QLabel>

using namespace resources;

CFinishPage::CFinishPage() : CDialogPage(IDD_FINISH_PAGE, PageKind::Exterior, 0, 0, kHelpTopicFinish) {}

void CFinishPage::OnInitDialog() {
    GetDlgItem(IDC_FINISH_NOTE)->hide();
    Item<QLabel>(IDC_TEXT_TITLE)->setFont(QFont("Verdana", 12, QFont::Bold));
    Item<QLabel>(IDC_TEXT_TITLE)->setText(QString::fromStdString(LoadString(113)));
    Item<QLabel>(IDC_TEXT_1)->setText(QString::fromStdString(LoadString(114)));
    LoadSettings();
    AddTool(IDC_CHECK_AUTORECORD, "Starts recording automatically as soon as you press finish button.",
            "Unable to add start auto record check box to the tooltip\n");
}

void CFinishPage::LoadSettings() {
    CRegSettings settings;
    Item<QCheckBox>(IDC_CHECK_AUTORECORD)->setChecked(settings.Read(key::RecordAutomatically) != 0);
}

void CFinishPage::OnSetActive() { PostWizardButtons(PSWIZB_BACK | PSWIZB_FINISH); }

bool CFinishPage::OnWizardNext() {
    m_recordAutomatically = Item<QCheckBox>(IDC_CHECK_AUTORECORD)->isChecked() ? 1 : 0;
    return true;
}

void CFinishPage::SaveSettings() {
    CRegSettings settings;
    settings.Write(key::RecordAutomatically, m_recordAutomatically);
}
