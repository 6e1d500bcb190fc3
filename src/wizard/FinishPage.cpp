#include "wizard/FinishPage.h"

#include "resources/StringTable.h"
#include "settings/RegSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

CFinishPage::CFinishPage() {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromStdString(resources::LoadString(113)));
    title->setFont(QFont("Verdana", 12, QFont::Bold));
    title->setWordWrap(true);
    auto* text = new QLabel(QString::fromStdString(resources::LoadString(114)));
    text->setWordWrap(true);
    m_startAutomatically = new QCheckBox("&Start recording automatically");
    m_startAutomatically->setToolTip("Starts recording automatically as soon as you press finish button.");
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addSpacing(12);
    layout->addWidget(m_startAutomatically);
    layout->addStretch();
    layout->addWidget(new QLabel("Click finish to exit this wizard and enter the Capture Mode."));
}

void CFinishPage::initializePage() {
    if (m_loaded) return;
    m_loaded = true;
    LoadSettings();
}

void CFinishPage::LoadSettings() {
    CRegSettings settings;
    m_startAutomatically->setChecked(settings.ReadNumber(kSectionFinish, "RecordAutomatically", 0) != 0);
}

bool CFinishPage::validatePage() {
    m_recordAutomatically = m_startAutomatically->isChecked() ? 1 : 0;
    return true;
}

void CFinishPage::SaveSettings() {
    CRegSettings settings;
    settings.WriteNumber(kSectionFinish, "RecordAutomatically", m_recordAutomatically);
}
