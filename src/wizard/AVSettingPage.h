#pragma once
// Step 3: output format, video compressor (AVI only), frame rate, resolution, and the sound
// settings (capture on or off, device, quality). Builds the compressor list that the AVI writer
// later searches, and the sound device list. Next takes the values; SaveSettings stores them.
// Thread-safety: user-interface thread only.

#include "settings/Catalogue.h"
#include "wizard/DialogPage.h"

#include <QSize>

#include <cstdint>
#include <string>

class CFilePropPage;
namespace platform::audio {
class WaveInCatalogue;
}

class CAVSettingPage : public CDialogPage {
public:
    // The page derives the output file name from the File Properties page's paths.
    explicit CAVSettingPage(const CFilePropPage& fileProp);
    ~CAVSettingPage() override;

    void LoadSettings();
    // "AVSettings", in this order: OutputFormat, OutputFileName, FrameRate, VideoCompression,
    // Resolution, ResolutionWidth, ResolutionHeight, CaptureSound, SoundDevice,
    // AudioProperties, RecordFrom, BitRate.
    void SaveSettings();

    const std::string& OutputFormat() const { return m_outputFormat; }
    const std::string& OutputFileName() const { return m_outputFileName; }
    std::int32_t FrameRate() const { return m_frameRate; }
    const std::string& VideoCompression() const { return m_videoCompression; }
    std::int32_t Resolution() const { return m_resolution; }
    std::int32_t ResolutionWidth() const { return m_resolutionWidth; }
    std::int32_t ResolutionHeight() const { return m_resolutionHeight; }
    bool CaptureSound() const { return m_captureSound; }
    std::int32_t SoundDevice() const { return m_soundDevice; }
    std::int32_t RecordFrom() const { return m_recordFrom; }
    std::int32_t BitRate() const { return m_bitRate; }
    const std::string& AudioProperties() const { return m_audioProperties; }

    // The wave-input devices the page lists: the machine's unless a test says, before the page
    // is first shown.
    void SetSoundDevices(const platform::audio::WaveInCatalogue& devices) { m_soundDevices = &devices; }

    // Turns a folder into the full output file path, in place: the presentation's name with the
    // extension of the selected format.
    bool GetOutPutFileName(std::string& path) const;

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardNext() override;

private:
    QSize ScreenSize() const;
    void FillCompressorList();
    void FillSoundDeviceList();
    void LoadSoundSettings();
    void NoDeviceCheck();
    void OnSelchangeFormat();        // applies the selected format
    void OnSelchangeResolution();    // shows or hides the custom size edits
    void OnSelchangeSoundDevice();   // refills the audio-properties list
    void ApplySoundCaptureState();
    void LimitToScreen(int editId, int screenExtent);
    int CustomResolutionPosition() const;
    void AddTools();
    void TakeSoundFields();

    const CFilePropPage& m_fileProp;
    const platform::audio::WaveInCatalogue* m_soundDevices;

    std::string m_outputFormat = kRecordingFormat.label;
    std::string m_outputFileName;
    std::int32_t m_frameRate = 5;
    std::string m_videoCompression = kDefaultCompressor;
    std::int32_t m_resolution = 5;
    std::int32_t m_resolutionWidth = 320;
    std::int32_t m_resolutionHeight = 240;
    bool m_captureSound = false;
    std::int32_t m_soundDevice = 0;
    std::int32_t m_recordFrom = 0;
    std::int32_t m_bitRate = 128;
    std::string m_audioProperties = kBestAudioProperties;
};
