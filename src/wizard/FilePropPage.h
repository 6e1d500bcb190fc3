#pragma once
// Step 2: the presentation and the output folder. Both fields start empty on every run and
// change only through their Browse buttons; from them the page derives the path of the AVI
// recording. Next asks before going on when the output folder's file system has little room.
// Nothing reaches the settings store before SaveSettings.
// Thread-safety: user-interface thread only.

#include "wizard/DialogPage.h"

#include <cstdint>
#include <functional>
#include <string>

class CFilePropPage : public CDialogPage {
public:
    CFilePropPage();

    // The page offers no stored paths: the previous run's choice is not shown again.
    void LoadSettings() {}
    // "File Properties": PPTFileName, then AVIFileName.
    void SaveSettings();

    const std::string& PPTFileName() const { return m_pptFileName; }
    const std::string& AVIFileName() const { return m_aviFileName; }

    // Turns a folder into the path of the AVI recording, in place (see MakeOutputFileName).
    bool GetOutPutFileName(std::string& path) const;

    // The free-space question of Next asks this; the real file system unless a test says.
    using FreeSpaceQuery = std::function<bool(const std::string& folder, std::uint64_t& bytes)>;
    void SetFreeSpaceQuery(FreeSpaceQuery query) { m_freeSpace = std::move(query); }

    // Takes the presentation as the Browse button does once the file dialog has given a
    // presentation: the output folder becomes the presentation's own folder.
    void SetPresentation(const std::string& path);

    // What the Browse buttons do.
    void OnBnClickedBrowseFile();
    void OnBnClickedBrowsePath();

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardNext() override;
    bool isComplete() const override;

private:
    std::string EditText(int id) const;
    // The fields from the two edits.
    void TakePaths();

    std::string m_pptFileName;
    std::string m_aviFileName;
    FreeSpaceQuery m_freeSpace;
};
