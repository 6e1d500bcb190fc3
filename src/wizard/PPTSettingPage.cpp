#include "wizard/PPTSettingPage.h"

#include "resources/StringTable.h"
#include "settings/RegSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

CPPTSettingPage::CPPTSettingPage() {
    setTitle(QString::fromStdString(resources::LoadString(111)));
    setSubTitle(QString::fromStdString(resources::LoadString(112)));
    auto* layout = new QVBoxLayout(this);
    m_existingTimings = new QRadioButton("Use &existing timings");
    m_existingTimings->setToolTip(
        "Retains the original slide advancement timings present in the PowerPoint presentation.");
    m_automatic = new QRadioButton("Advance slides &automatically every");
    m_automatic->setToolTip("Advances slides automatically during the capture mode based on the time interval you choose.");
    m_manual = new QRadioButton("Advance slides &manually");
    m_manual->setToolTip("Allows you to advance the slides manually during the capture process.");
    m_seconds = new QComboBox;
    for (int s = 1; s <= 30; ++s) m_seconds->addItem(QString::number(s));
    m_mouse = new QCheckBox("Capture mouse &pointer");
    m_mouse->setToolTip("Records the movement of the mouse pointer during the capture process.");

    layout->addWidget(m_existingTimings);
    auto* automaticRow = new QHBoxLayout;
    automaticRow->addWidget(m_automatic);
    automaticRow->addWidget(m_seconds);
    automaticRow->addWidget(new QLabel("seconds"));
    automaticRow->addStretch();
    layout->addLayout(automaticRow);
    layout->addWidget(m_manual);
    layout->addSpacing(12);
    layout->addWidget(m_mouse);
    layout->addStretch();
    m_existingTimings->setChecked(true);
}

void CPPTSettingPage::initializePage() {
    if (m_loaded) return;
    m_loaded = true;
    LoadSettings();
}

void CPPTSettingPage::LoadSettings() {
    CRegSettings settings;
    const std::int32_t mode = settings.ReadNumber(kSectionPPTSettings, "SlideShowCaptureMode", 1);
    (mode == 1 ? m_existingTimings : mode == 2 ? m_automatic : m_manual)->setChecked(true);
    const std::int32_t position = settings.ReadNumber(kSectionPPTSettings, "TimeinSec", 0);
    // A stored position outside the list selects nothing, as a list does; the first entry then.
    m_seconds->setCurrentIndex(position >= 0 && position < m_seconds->count() ? position : 0);
    m_mouse->setChecked(settings.ReadNumber(kSectionPPTSettings, "MouseCapture", 0) != 0);
    validatePage();
}

bool CPPTSettingPage::validatePage() {
    m_captureMode = m_existingTimings->isChecked() ? 1 : m_automatic->isChecked() ? 2 : 3;
    m_timeInSec = m_seconds->currentIndex();
    m_mouseCapture = m_mouse->isChecked() ? 1 : 0;
    return true;
}

void CPPTSettingPage::SaveSettings() {
    CRegSettings settings;
    settings.WriteNumber(kSectionPPTSettings, "SlideShowCaptureMode", m_captureMode);
    settings.WriteNumber(kSectionPPTSettings, "TimeinSec", m_timeInSec);
    settings.WriteNumber(kSectionPPTSettings, "MouseCapture", m_mouseCapture);
}
