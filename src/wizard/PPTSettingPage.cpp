#include "wizard/PPTSettingPage.h"

#include "resources/Resources.h"
#include "settings/RegSettings.h"
#include "wizard/HelpTopics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

using namespace resources;

CPPTSettingPage::CPPTSettingPage()
    : CDialogPage(IDD_PPTSETTING_PAGE, PageKind::Interior, 111, 112, kHelpTopicCaptureMode) {
    for (int id : {IDC_RADIO_EXISTING, IDC_RADIO_AUTO, IDC_RADIO_MANUAL})
        connect(Item<QRadioButton>(id), &QRadioButton::clicked, this, [this] { EnableIntervalList(); });
}

void CPPTSettingPage::OnInitDialog() {
    LoadSettings();
    EnableIntervalList();
    AddTool(IDC_RADIO_EXISTING,
            "Retains the original slide advancement timings present in the PowerPoint presentation.",
            "Unable to add existing timing option button to the tooltip\n");
    AddTool(IDC_RADIO_AUTO,
            "Advances slides automatically during the capture mode based on the time interval you choose.",
            "Unable to add auto timing option button to the tooltip\n");
    AddTool(IDC_RADIO_MANUAL, "Allows you to advance the slides manually during the capture process.",
            "Unable to add auto timing option button to the tooltip\n");
    AddTool(IDC_CHECK_MOUSE, "Records the movement of the mouse pointer during the capture process.",
            "Unable to add mouse capture check box to the tooltip\n");
}

void CPPTSettingPage::LoadSettings() {
    CRegSettings settings;
    const std::int32_t mode = settings.Read(key::SlideShowCaptureMode);
    Item<QRadioButton>(mode == kCaptureOwnTimings ? IDC_RADIO_EXISTING
                       : mode == kCaptureInterval ? IDC_RADIO_AUTO
                                                  : IDC_RADIO_MANUAL)
        ->setChecked(true);
    const std::int32_t position = settings.Read(key::TimeinSec);
    // A stored position outside the list would leave it without a selection and Next without
    // an interval: the first entry then.
    QComboBox* seconds = Item<QComboBox>(IDC_COMBO_SECONDS);
    seconds->setCurrentIndex(position >= 0 && position < seconds->count() ? position : 0);
    Item<QCheckBox>(IDC_CHECK_MOUSE)->setChecked(settings.Read(key::MouseCapture) != 0);
}

void CPPTSettingPage::EnableIntervalList() {
    Item<QComboBox>(IDC_COMBO_SECONDS)->setEnabled(Item<QRadioButton>(IDC_RADIO_AUTO)->isChecked());
}

void CPPTSettingPage::OnSetActive() { PostWizardButtons(PSWIZB_BACK | PSWIZB_NEXT); }

bool CPPTSettingPage::OnWizardNext() {
    m_captureMode = Item<QRadioButton>(IDC_RADIO_EXISTING)->isChecked() ? kCaptureOwnTimings
                    : Item<QRadioButton>(IDC_RADIO_AUTO)->isChecked()   ? kCaptureInterval
                                                                        : kCaptureByHand;
    m_timeInSec = Item<QComboBox>(IDC_COMBO_SECONDS)->currentIndex();
    m_mouseCapture = Item<QCheckBox>(IDC_CHECK_MOUSE)->isChecked() ? 1 : 0;
    return true;
}

void CPPTSettingPage::SaveSettings() {
    CRegSettings settings;
    settings.Write(key::SlideShowCaptureMode, m_captureMode);
    settings.Write(key::TimeinSec, m_timeInSec);
    settings.Write(key::MouseCapture, m_mouseCapture);
}
