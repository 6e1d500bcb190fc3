#pragma once
// Step 2: the presentation and the output folder. Both fields start empty on every run and
// change only through their Browse buttons; from them the page derives the path of the AVI
// recording. Nothing reaches the settings store before SaveSettings.
// Thread-safety: user-interface thread only.

#include <QWizardPage>
#include <string>

class QLineEdit;

class CFilePropPage : public QWizardPage {
public:
    CFilePropPage();

    // The page offers no stored paths: the previous run's choice is not shown again.
    void LoadSettings() {}
    // "File Properties": PPTFileName, then AVIFileName.
    void SaveSettings();

    const std::string& PPTFileName() const { return m_pptFileName; }
    const std::string& AVIFileName() const { return m_aviFileName; }
    std::string OutputFolder() const;

    // Chooses the presentation as the Browse button does: the output folder becomes the
    // presentation's own folder.
    void SetPresentation(const std::string& path);
    void SetOutputFolder(const std::string& folder);

    bool isComplete() const override;

private:
    void BrowsePresentation();
    void BrowseOutputFolder();
    void UpdateAviFileName();

    QLineEdit* m_fileEdit;
    QLineEdit* m_folderEdit;
    std::string m_pptFileName;
    std::string m_aviFileName;
};
