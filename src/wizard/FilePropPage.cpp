#include "wizard/FilePropPage.h"

#include "resources/StringTable.h"
#include "settings/RegSettings.h"
#include "wizard/OutputFileName.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

CFilePropPage::CFilePropPage() {
    setTitle(QString::fromStdString(resources::LoadString(107)));
    setSubTitle(QString::fromStdString(resources::LoadString(108)));

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString(resources::LoadString(115))), 0, 0, 1, 3);
    layout->addWidget(new QLabel(QString::fromStdString(resources::LoadString(116))), 1, 0, 1, 3);
    m_fileEdit = new QLineEdit;
    m_fileEdit->setReadOnly(true);
    m_fileEdit->setToolTip("Input file name.");
    auto* browseFile = new QPushButton("B&rowse...");
    browseFile->setToolTip("Click to select the PowerPoint presentation file you wish to convert.");
    layout->addWidget(new QLabel("File:"), 2, 0);
    layout->addWidget(m_fileEdit, 2, 1);
    layout->addWidget(browseFile, 2, 2);

    layout->addWidget(new QLabel(QString::fromStdString(resources::LoadString(117))), 3, 0, 1, 3);
    layout->addWidget(new QLabel(QString::fromStdString(resources::LoadString(118))), 4, 0, 1, 3);
    m_folderEdit = new QLineEdit;
    m_folderEdit->setReadOnly(true);
    m_folderEdit->setToolTip("Output folder path.");
    auto* browseFolder = new QPushButton("Br&owse...");
    browseFolder->setToolTip("Click to select the destination folder for the output video file.");
    layout->addWidget(new QLabel("Output Folder:"), 5, 0);
    layout->addWidget(m_folderEdit, 5, 1);
    layout->addWidget(browseFolder, 5, 2);
    layout->setRowStretch(6, 1);

    connect(browseFile, &QPushButton::clicked, this, [this] { BrowsePresentation(); });
    connect(browseFolder, &QPushButton::clicked, this, [this] { BrowseOutputFolder(); });
}

void CFilePropPage::SaveSettings() {
    CRegSettings settings;
    settings.WriteString(kSectionFileProperties, "PPTFileName", m_pptFileName);
    settings.WriteString(kSectionFileProperties, "AVIFileName", m_aviFileName);
}

std::string CFilePropPage::OutputFolder() const {
    return m_folderEdit->text().toStdString();
}

void CFilePropPage::SetPresentation(const std::string& path) {
    m_pptFileName = path;
    m_fileEdit->setText(QString::fromStdString(path));
    m_folderEdit->setText(QString::fromStdString(std::filesystem::path(path).parent_path().string()));
    UpdateAviFileName();
    emit completeChanged();
}

void CFilePropPage::SetOutputFolder(const std::string& folder) {
    m_folderEdit->setText(QString::fromStdString(folder));
    UpdateAviFileName();
}

bool CFilePropPage::isComplete() const {
    return !m_pptFileName.empty();
}

void CFilePropPage::BrowsePresentation() {
    // Qt's own dialog: it behaves the same on every desktop and needs no portal service.
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), QString(), "PowerPoint Presentation Files (*.ppt *.pptx *.pps *.ppsx)", nullptr,
        QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    const std::string chosen = path.toStdString();
    if (!IsPresentationFileName(chosen)) return;
    SetPresentation(chosen);
}

void CFilePropPage::BrowseOutputFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, "Select folder for output file:", m_folderEdit->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty()) return;
    SetOutputFolder(folder.toStdString());
}

void CFilePropPage::UpdateAviFileName() {
    m_aviFileName = OutputFilePath(OutputFolder(), m_pptFileName, ".avi");
}
