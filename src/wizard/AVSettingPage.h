#pragma once
// Step 3: output format and size. This page offers the format list and the video size; the
// other audio and video values it carries (frame rate, compressor, sound) are the stored ones,
// saved back unchanged, so a finished wizard always leaves a complete "AVSettings" section.
// Thread-safety: user-interface thread only.

#include <QWizardPage>
#include <cstdint>
#include <string>

class CFilePropPage;
class QComboBox;
class QSpinBox;

class CAVSettingPage : public QWizardPage {
public:
    // The page derives the output file name from the File Properties page's paths.
    explicit CAVSettingPage(const CFilePropPage& fileProp);

    void LoadSettings();
    // "AVSettings", in this order: OutputFormat, OutputFileName, FrameRate, VideoCompression,
    // Resolution, ResolutionWidth, ResolutionHeight, CaptureSound, SoundDevice,
    // AudioProperties, RecordFrom, BitRate.
    void SaveSettings();

    int ResolutionWidth() const { return m_resolutionWidth; }
    int ResolutionHeight() const { return m_resolutionHeight; }
    const std::string& OutputFormat() const { return m_outputFormat; }
    const std::string& OutputFileName() const { return m_outputFileName; }

    void initializePage() override;
    bool validatePage() override;

private:
    const CFilePropPage& m_fileProp;
    QComboBox* m_format;
    QSpinBox* m_width;
    QSpinBox* m_height;
    bool m_loaded = false;

    std::string m_outputFormat = "AVI";
    std::string m_outputFileName;
    std::int32_t m_frameRate = 5;
    std::string m_videoCompression = "Microsoft MPEG-4 Video Codec V1";
    std::int32_t m_resolution = 5;
    std::int32_t m_resolutionWidth = 320;
    std::int32_t m_resolutionHeight = 240;
    bool m_captureSound = false;
    std::int32_t m_soundDevice = 0;
    std::string m_audioProperties = "44.1 kHz, stereo, 16-bit";
    std::int32_t m_bitRate = 128;
};
