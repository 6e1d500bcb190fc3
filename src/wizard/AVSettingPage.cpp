#include "wizard/AVSettingPage.h"

#include "resources/StringTable.h"
#include "settings/RegSettings.h"
#include "wizard/FilePropPage.h"
#include "wizard/OutputFileName.h"

#include <QComboBox>
#include <QFormLayout>
#include <QMessageBox>
#include <QSpinBox>

#include <array>
#include <filesystem>

namespace {

struct Format {
    const char* label;
    const char* extension;
};

constexpr std::array<Format, 11> kFormats{{{"AVI", ".avi"},
                                           {"WMV", ".wmv"},
                                           {"MPEG1", ".mpg"},
                                           {"MPEG2", ".mpg"},
                                           {"MP4", ".mp4"},
                                           {"FLV", ".flv"},
                                           {"3G2", ".3g2"},
                                           {"3GP", ".3gp"},
                                           {"SWF", ".swf"},
                                           {"MOV", ".mov"},
                                           {"ASF", ".asf"}}};

constexpr const char* kDefaultCompressor = "Microsoft MPEG-4 Video Codec V1";
constexpr int kCustomResolution = 6;   // "Custom..." in the general resolution list

}  // namespace

CAVSettingPage::CAVSettingPage(const CFilePropPage& fileProp) : m_fileProp(fileProp) {
    setTitle(QString::fromStdString(resources::LoadString(109)));
    setSubTitle(QString::fromStdString(resources::LoadString(110)));
    auto* layout = new QFormLayout(this);
    m_format = new QComboBox;
    for (const Format& f : kFormats) m_format->addItem(f.label);
    m_format->setToolTip("Select the Output video file format.");
    m_width = new QSpinBox;
    m_height = new QSpinBox;
    m_width->setRange(1, 9999);
    m_height->setRange(1, 9999);
    layout->addRow("&Format:", m_format);
    layout->addRow("&Width:", m_width);
    layout->addRow("&Height:", m_height);
}

void CAVSettingPage::initializePage() {
    // Reached for the first time: restore the previous run's choices.
    if (m_loaded) return;
    m_loaded = true;
    LoadSettings();
}

void CAVSettingPage::LoadSettings() {
    CRegSettings settings;
    m_outputFormat = settings.ReadString(kSectionAVSettings, "OutputFormat", "AVI");
    int index = m_format->findText(QString::fromStdString(m_outputFormat), Qt::MatchStartsWith);
    m_format->setCurrentIndex(index < 0 ? 0 : index);
    m_frameRate = settings.ReadNumber(kSectionAVSettings, "FrameRate", 5);
    m_videoCompression = settings.ReadString(kSectionAVSettings, "VideoCompression", kDefaultCompressor);
    m_resolution = settings.ReadNumber(kSectionAVSettings, "Resolution", 5);
    m_resolutionWidth = settings.ReadNumber(kSectionAVSettings, "ResolutionWidth", 320);
    m_resolutionHeight = settings.ReadNumber(kSectionAVSettings, "ResolutionHeight", 240);
    m_captureSound = settings.ReadNumber(kSectionAVSettings, "CaptureSound", 0) != 0;
    m_soundDevice = settings.ReadNumber(kSectionAVSettings, "SoundDevice", 0);
    m_audioProperties = settings.ReadString(kSectionAVSettings, "AudioProperties", "44.1 kHz, stereo, 16-bit");
    m_bitRate = settings.ReadNumber(kSectionAVSettings, "BitRate", 128);
    m_width->setValue(m_resolutionWidth);
    m_height->setValue(m_resolutionHeight);
}

bool CAVSettingPage::validatePage() {
    const int index = m_format->currentIndex();
    m_outputFormat = m_format->currentText().toStdString();
    const char* extension = index >= 0 ? kFormats[static_cast<std::size_t>(index)].extension : "";
    m_outputFileName = OutputFilePath(std::filesystem::path(m_fileProp.AVIFileName()).parent_path().string(),
                                      m_fileProp.PPTFileName(), extension);
    if (index != 0) m_videoCompression = kDefaultCompressor;
    m_resolution = kCustomResolution;
    m_resolutionWidth = m_width->value();
    m_resolutionHeight = m_height->value();
    if (m_resolutionWidth < 100 || m_resolutionHeight < 96) {
        QMessageBox::warning(this, QString::fromStdString(resources::LoadString(102)),
                             "Minimum resolution must be 100 x 100.");
        m_width->setFocus();
        return false;
    }
    return true;
}

void CAVSettingPage::SaveSettings() {
    CRegSettings settings;
    settings.WriteString(kSectionAVSettings, "OutputFormat", m_outputFormat);
    settings.WriteString(kSectionAVSettings, "OutputFileName", m_outputFileName);
    settings.WriteNumber(kSectionAVSettings, "FrameRate", m_frameRate);
    settings.WriteString(kSectionAVSettings, "VideoCompression", m_videoCompression);
    settings.WriteNumber(kSectionAVSettings, "Resolution", m_resolution);
    settings.WriteNumber(kSectionAVSettings, "ResolutionWidth", m_resolutionWidth);
    settings.WriteNumber(kSectionAVSettings, "ResolutionHeight", m_resolutionHeight);
    settings.WriteNumber(kSectionAVSettings, "CaptureSound", m_captureSound ? 1 : 0);
    settings.WriteNumber(kSectionAVSettings, "SoundDevice", m_soundDevice);
    settings.WriteString(kSectionAVSettings, "AudioProperties", m_audioProperties);
    settings.WriteNumber(kSectionAVSettings, "RecordFrom", m_captureSound ? 1 : 0);
    settings.WriteNumber(kSectionAVSettings, "BitRate", m_bitRate);
}
