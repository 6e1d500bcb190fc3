#include "wizard/WelcomePage.h"

#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "wizard/HelpTopics.h"

#include <QLabel>

using namespace resources;

CWelcomePage::CWelcomePage() : CDialogPage(IDD_WELCOME_PAGE, PageKind::Exterior, 0, 0, kHelpTopicWelcome) {}

void CWelcomePage::OnInitDialog() {
    Item<QLabel>(IDC_TEXT_TITLE)->setFont(QFont("Verdana", 12, QFont::Bold));
    QLabel* version = Item<QLabel>(IDC_TEXT_VERSION);
    QFont bold = version->font();
    bold.setWeight(QFont::Bold);
    version->setFont(bold);
    Item<QLabel>(IDC_TEXT_TITLE)->setText(QString::fromStdString(LoadString(103)));
    Item<QLabel>(IDC_TEXT_1)->setText(QString::fromStdString(LoadString(104)));
    Item<QLabel>(IDC_TEXT_2)->setText(QString::fromStdString(LoadString(105)));
    version->setText(QString::fromStdString(LoadString(106)));
}

void CWelcomePage::OnSetActive() { PostWizardButtons(PSWIZB_NEXT); }
