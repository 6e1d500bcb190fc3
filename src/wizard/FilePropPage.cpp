#include "wizard/FilePropPage.h"

#include "platform/debug/DebugOutput.h"
#include "platform/disk/FreeSpace.h"
#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "settings/RegSettings.h"
#include "wizard/HelpTopics.h"
#include "wizard/OutputFileName.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

using namespace resources;

namespace {
// Qt's filter notation (patterns apart by spaces); OpenDocument and macro-enabled decks too.
constexpr const char* kPresentationFilter =
    "PowerPoint Presentation Files (*.ppt *.pptx *.pps *.ppsx *.odp *.pptm *.ppsm)";
}   // namespace

CFilePropPage::CFilePropPage()
    : CDialogPage(IDD_FILEPROP_PAGE, PageKind::Interior, 107, 108, kHelpTopicFileProperties),
      m_freeSpace(platform::disk::FreeBytesAvailable) {
    connect(Item<QPushButton>(IDC_BROWSE_PPTFILE), &QPushButton::clicked, this, [this] { OnBnClickedBrowseFile(); });
    connect(Item<QPushButton>(IDC_BROWSE_OUTFOLDER), &QPushButton::clicked, this, [this] { OnBnClickedBrowsePath(); });
}

void CFilePropPage::OnInitDialog() {
    Item<QLabel>(IDC_HEADING_1)->setText(QString::fromStdString(LoadString(115)));
    Item<QLabel>(IDC_HEADING_1_TEXT)->setText(QString::fromStdString(LoadString(116)));
    Item<QLabel>(IDC_HEADING_2)->setText(QString::fromStdString(LoadString(117)));
    Item<QLabel>(IDC_HEADING_2_TEXT)->setText(QString::fromStdString(LoadString(118)));
    AddTool(IDC_EDIT_PPTFILE, "Input file name.", "Unable to add Input file name Box to the tooltip\n");
    AddTool(IDC_EDIT_OUTFOLDER, "Output folder path.", "Unable to add Output file name Box to the tooltip\n");
    AddTool(IDC_BROWSE_PPTFILE, "Click to select the PowerPoint presentation file you wish to convert.",
            "Unable to add source file path to the tooltip.\n");
    AddTool(IDC_BROWSE_OUTFOLDER, "Click to select the destination folder for the output video file.",
            "Unable to add destination folder path to the tooltip.\n");
}

std::string CFilePropPage::EditText(int id) const { return Item<QLineEdit>(id)->text().toStdString(); }

bool CFilePropPage::isComplete() const { return !Item<QLineEdit>(IDC_EDIT_PPTFILE)->text().isEmpty(); }

void CFilePropPage::OnSetActive() { PostWizardButtons(PSWIZB_BACK | (isComplete() ? PSWIZB_NEXT : 0)); }

void CFilePropPage::OnBnClickedBrowseFile() {
    // Qt's own dialog: it behaves the same on every desktop and needs no portal service.
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix("ppt");
    dialog.setNameFilter(kPresentationFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string chosen = dialog.selectedFiles().front().toStdString();

    if (!IsPresentationFileName(chosen)) {
        WarningBox("FileType Error: Invalid File Type Selected");
        OnBnClickedBrowseFile();
        TakePaths();
        return;
    }
    SetPresentation(chosen);
}

void CFilePropPage::SetPresentation(const std::string& path) {
    Item<QLineEdit>(IDC_EDIT_PPTFILE)->setText(QString::fromStdString(path));
    // The presentation's own folder is the default output folder.
    Item<QLineEdit>(IDC_EDIT_OUTFOLDER)->setText(QString::fromStdString(RemoveFileSpec(path)));
    emit completeChanged();
    PostWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    TakePaths();
}

void CFilePropPage::TakePaths() {
    m_pptFileName = EditText(IDC_EDIT_PPTFILE);
    std::string avi = EditText(IDC_EDIT_OUTFOLDER);
    if (GetOutPutFileName(avi)) m_aviFileName = avi;
}

void CFilePropPage::OnBnClickedBrowsePath() {
    const QString folder = QFileDialog::getExistingDirectory(
        // At the desktop's root, as the Windows folder browser opens: here the user's home.
        this, "Select folder for output file:", QDir::homePath(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty()) return;
    const std::string path = folder.toStdString();
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        WarningBox("Invalid output folder. Please select the valid output folder path.");
        OnBnClickedBrowsePath();
        return;
    }
    Item<QLineEdit>(IDC_EDIT_OUTFOLDER)->setText(folder);
    std::string avi = path;
    if (GetOutPutFileName(avi)) m_aviFileName = avi;
}

bool CFilePropPage::GetOutPutFileName(std::string& path) const {
    if (!MakeOutputFileName(path, m_pptFileName, kRecordingFormat.extension)) {
        platform::OutputDebugString("CFilePropPage::GetOutPutFileName : Exception Caught.\n");
        return false;
    }
    return true;
}

bool CFilePropPage::OnWizardNext() {
    // The file system that holds the output folder.
    std::uint64_t freeBytes = 0;
    bool enough = false;
    if (m_freeSpace(RemoveFileSpec(m_aviFileName), freeBytes)) enough = IsEnoughFreeSpace(freeBytes);
    else platform::OutputDebugString("GetDiskFreeSpaceEx failed.\n");
    if (enough) return true;
    return QuestionBox(
               "The Application's performance may be affected due to low available disk space on the "
               "destination drive.\n Do you wish to continue?") == QMessageBox::Yes;
}

void CFilePropPage::SaveSettings() {
    CRegSettings settings;
    settings.Write(key::PPTFileName, m_pptFileName);
    settings.Write(key::AVIFileName, m_aviFileName);
}
