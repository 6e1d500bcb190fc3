#include "wizard/AVSettingPage.h"

#include "platform/debug/DebugOutput.h"
#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "settings/CompressorList.h"
#include "settings/RegSettings.h"
#include "settings/SoundDeviceList.h"
#include "wizard/FilePropPage.h"
#include "wizard/HelpTopics.h"
#include "wizard/ListSearch.h"
#include "wizard/OutputFileName.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>

#include <array>

using namespace resources;

namespace {

// The wave formats a device may report, in the order the audio-properties list shows them.
struct WaveFormat {
    const char* label;
    std::uint32_t flag;
};
constexpr WaveFormat kWaveFormats[] = {
    {"11.025 kHz, mono, 8-bit", 0x1},    {"11.025 kHz, mono, 16-bit", 0x4},   {"22.05 kHz, mono, 8-bit", 0x10},
    {"22.05 kHz, mono, 16-bit", 0x40},   {"44.1 kHz, mono, 8-bit", 0x100},    {"44.1 kHz, mono, 16-bit", 0x400},
    {"11.025 kHz, stereo, 8-bit", 0x2},  {"11.025 kHz, stereo, 16-bit", 0x8}, {"22.05 kHz, stereo, 8-bit", 0x20},
    {"22.05 kHz, stereo, 16-bit", 0x80}, {"44.1 kHz, stereo, 8-bit", 0x200},  {"44.1 kHz, stereo, 16-bit", 0x800}};

int DecimalDigits(int n) {
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// The format of a position in the format list (which shows the wizard's formats in catalogue
// order); null for none.
const VideoFormat* FormatAt(int position) {
    int i = 0;
    for (const VideoFormat& format : kVideoFormats)
        if (format.wizard && i++ == position) return &format;
    return nullptr;
}

template <class Choices>
void Fill(QComboBox* list, const Choices& choices) {
    list->clear();
    for (const auto& choice : choices) list->addItem(QString::fromUtf8(choice.label));
}

}   // namespace

CAVSettingPage::CAVSettingPage(const CFilePropPage& fileProp)
    : CDialogPage(IDD_AVSETTING_PAGE, PageKind::Interior, 109, 110, kHelpTopicAVSettings),
      m_fileProp(fileProp),
      m_soundDevices(&platform::audio::SystemWaveInDevices()) {
    connect(Item<QComboBox>(IDC_COMBO_FORMAT), &QComboBox::activated, this, [this] { OnSelchangeFormat(); });
    connect(Item<QComboBox>(IDC_COMBO_RESOLUTION), &QComboBox::currentIndexChanged, this,
            [this] { OnSelchangeResolution(); });
    connect(Item<QComboBox>(IDC_COMBO_SOUNDDEVICE), &QComboBox::activated, this, [this] { OnSelchangeSoundDevice(); });
    connect(Item<QCheckBox>(IDC_CHECK_SOUND), &QCheckBox::clicked, this, [this] { ApplySoundCaptureState(); });
    const QSize screen = ScreenSize();
    connect(Item<QLineEdit>(IDC_EDIT_WIDTH), &QLineEdit::textChanged, this,
            [this, screen] { LimitToScreen(IDC_EDIT_WIDTH, screen.width()); });
    connect(Item<QLineEdit>(IDC_EDIT_HEIGHT), &QLineEdit::textChanged, this,
            [this, screen] { LimitToScreen(IDC_EDIT_HEIGHT, screen.height()); });
}

// The compressor list lives exactly as long as the page: the recording reads it until the
// container has closed, and the sheet keeps the page alive until then.
CAVSettingPage::~CAVSettingPage() { ReleaseCompressorList(); }

QSize CAVSettingPage::ScreenSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

void CAVSettingPage::OnInitDialog() {
    Item<QLabel>(IDC_HEADING_1)->setText(QString::fromStdString(LoadString(119)));
    Item<QLabel>(IDC_HEADING_2)->setText(QString::fromStdString(LoadString(120)));
    QComboBox* formats = Item<QComboBox>(IDC_COMBO_FORMAT);
    for (const VideoFormat& f : kVideoFormats)
        if (f.wizard) formats->addItem(f.label);
    FillCompressorList();
    FillSoundDeviceList();
    LoadSettings();
    NoDeviceCheck();
    OnSelchangeFormat();
    AddTools();
}

void CAVSettingPage::FillCompressorList() {
    QComboBox* list = Item<QComboBox>(IDC_COMBO_CODEC);
    list->clear();
    for (const std::string& description : BuildCompressorList()) list->addItem(QString::fromStdString(description));
    // The descriptions are long: let the open list show them whole.
    list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) + 24);
}

void CAVSettingPage::FillSoundDeviceList() {
    QComboBox* list = Item<QComboBox>(IDC_COMBO_SOUNDDEVICE);
    for (const std::string& name : BuildSoundDeviceList(*m_soundDevices)) list->addItem(QString::fromStdString(name));
}

void CAVSettingPage::LoadSettings() {
    CRegSettings settings;
    const QSize screen = ScreenSize();
    Item<QLineEdit>(IDC_EDIT_WIDTH)->setMaxLength(DecimalDigits(screen.width()));
    Item<QLineEdit>(IDC_EDIT_HEIGHT)->setMaxLength(DecimalDigits(screen.height()));

    QComboBox* formats = Item<QComboBox>(IDC_COMBO_FORMAT);
    const std::string format = settings.Read(key::OutputFormat);
    // A stored format outside the list selects the first entry, not none.
    const int found = DescriptionEquals(format, kRecordingFormat.label) ? 0 : FindStringFrom1(formats, format);
    formats->setCurrentIndex(found >= 0 ? found : 0);

    QComboBox* codecs = Item<QComboBox>(IDC_COMBO_CODEC);
    const int codec = FindStringFrom1(codecs, settings.Read(key::VideoCompression));
    codecs->setCurrentIndex(codec >= 0 ? codec : 0);

    LoadSoundSettings();
}

void CAVSettingPage::LoadSoundSettings() {
    CRegSettings settings;
    Item<QCheckBox>(IDC_CHECK_SOUND)->setChecked(settings.Read(key::CaptureSound) != 0);
    QComboBox* devices = Item<QComboBox>(IDC_COMBO_SOUNDDEVICE);
    const std::int32_t device = settings.Read(key::SoundDevice);
    // A stored device outside the list selects the first entry, not none.
    devices->setCurrentIndex(device >= 0 && device < devices->count() ? device : (devices->count() > 0 ? 0 : -1));
    OnSelchangeSoundDevice();
    // Every visit starts at the best quality; the stored one is not restored.
    Item<QComboBox>(IDC_COMBO_QUALITY)->setCurrentIndex(int(kBestAudioQuality));
}

void CAVSettingPage::NoDeviceCheck() {
    QCheckBox* capture = Item<QCheckBox>(IDC_CHECK_SOUND);
    if (Item<QComboBox>(IDC_COMBO_SOUNDDEVICE)->count() == 0) {
        capture->setChecked(false);
        capture->setEnabled(false);
        GetDlgItem(IDC_STATIC_NODEVICE)->show();
    } else {
        GetDlgItem(IDC_STATIC_NODEVICE)->hide();
    }
}

void CAVSettingPage::OnSelchangeFormat() {
    const VideoFormat* format = FormatAt(Item<QComboBox>(IDC_COMBO_FORMAT)->currentIndex());
    if (!format) return;
    QComboBox* rates = Item<QComboBox>(IDC_COMBO_FRAMERATE);
    QComboBox* sizes = Item<QComboBox>(IDC_COMBO_RESOLUTION);
    const bool avi = format == &kRecordingFormat;
    GetDlgItem(IDC_COMBO_CODEC)->setVisible(avi);
    GetDlgItem(IDC_STATIC_CODEC)->setVisible(avi);
    const bool mobile = format->sizes == SizeList::Mobile;
    if (format->rates == RateList::Television) Fill(rates, kTelevisionFrameRates);
    else Fill(rates, kGeneralFrameRates);

    // Signals off while the list is refilled: the custom edits follow the final selection only.
    sizes->blockSignals(true);
    sizes->clear();
    const QSize screen = ScreenSize();
    if (mobile) {
        for (const SizeChoice& s : kMobileSizes) {
            if (s.width == 1408 && (screen.width() < 1408 || screen.height() < 1152)) continue;
            sizes->addItem(s.label);
        }
    } else {
        for (const SizeChoice& s : kGeneralSizes) sizes->addItem(s.label);
        sizes->addItem(QString::asprintf("%dx%d", screen.width(), screen.height()));
        sizes->addItem(kCustomSizeLabel);
    }

    CRegSettings settings;
    const std::string frameRate = std::to_string(settings.Read(key::FrameRate));
    const int rate = FindStringFrom1(rates, frameRate);
    rates->setCurrentIndex(rate >= 0 ? rate : 0);

    const std::int32_t stored = settings.Read(key::Resolution);
    sizes->setCurrentIndex(mobile ? 1 : kScreenSizePosition);
    sizes->blockSignals(false);
    OnSelchangeResolution();
    if (stored == CustomResolutionPosition()) {
        const std::int32_t width = std::min(settings.Read(key::ResolutionWidth), screen.width());
        const std::int32_t height = std::min(settings.Read(key::ResolutionHeight), screen.height());
        Item<QLineEdit>(IDC_EDIT_WIDTH)->setText(QString::number(width));
        Item<QLineEdit>(IDC_EDIT_HEIGHT)->setText(QString::number(height));
    }
}

int CAVSettingPage::CustomResolutionPosition() const {
    return Item<QComboBox>(IDC_COMBO_RESOLUTION)->findText(kCustomSizeLabel, Qt::MatchExactly);
}

void CAVSettingPage::OnSelchangeResolution() {
    const int custom = CustomResolutionPosition();
    const bool show = custom >= 0 && Item<QComboBox>(IDC_COMBO_RESOLUTION)->currentIndex() == custom;
    for (int id : {IDC_EDIT_WIDTH, IDC_STATIC_X, IDC_EDIT_HEIGHT}) GetDlgItem(id)->setVisible(show);
}

void CAVSettingPage::LimitToScreen(int editId, int screenExtent) {
    QLineEdit* edit = Item<QLineEdit>(editId);
    if (screenExtent <= 0 || edit->text().toLongLong() <= screenExtent) return;
    const int digits = DecimalDigits(screenExtent);
    if (digits != 4 && digits != 3) return;
    edit->setText(edit->text().left(digits - 1));
    edit->setCursorPosition(int(edit->text().size()));
}

void CAVSettingPage::OnSelchangeSoundDevice() {
    QComboBox* properties = Item<QComboBox>(IDC_COMBO_AUDIOPROPS);
    properties->clear();
    // The device whose number is the list position (the hidden list is only shown, never read).
    const int position = Item<QComboBox>(IDC_COMBO_SOUNDDEVICE)->currentIndex();
    platform::audio::WAVEINCAPS caps;
    if (position < 0 || m_soundDevices->GetDevCaps(std::uint32_t(position), caps) != platform::audio::MMSYSERR_NOERROR)
        return;
    for (const WaveFormat& f : kWaveFormats)
        if (caps.dwFormats & f.flag) properties->addItem(f.label);
    CRegSettings settings;
    const int selected = FindStringFrom1(properties, settings.Read(key::AudioProperties));
    properties->setCurrentIndex(selected >= 0 ? selected : 0);
}

void CAVSettingPage::ApplySoundCaptureState() {
    const bool capture = Item<QCheckBox>(IDC_CHECK_SOUND)->isChecked();
    for (int id : {IDC_COMBO_SOUNDDEVICE, IDC_COMBO_AUDIOPROPS, IDC_RADIO_MICROPHONE, IDC_COMBO_QUALITY})
        GetDlgItem(id)->setEnabled(capture);
    if (capture) Item<QRadioButton>(IDC_RADIO_MICROPHONE)->setChecked(true);
}

void CAVSettingPage::OnSetActive() {
    PostWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    ApplySoundCaptureState();
}

bool CAVSettingPage::GetOutPutFileName(std::string& path) const {
    const VideoFormat* format = FormatAt(Item<QComboBox>(IDC_COMBO_FORMAT)->currentIndex());
    const char* extension = format ? format->extension : "";
    if (!MakeOutputFileName(path, m_fileProp.PPTFileName(), extension)) {
        platform::OutputDebugString("CAVSettingPage::GetOutPutFileName : Exception Caught.\n");
        return false;
    }
    return true;
}

bool CAVSettingPage::OnWizardNext() {
    QComboBox* formats = Item<QComboBox>(IDC_COMBO_FORMAT);
    m_outputFormat = formats->currentText().toStdString();

    std::string output = RemoveFileSpec(m_fileProp.AVIFileName());
    GetOutPutFileName(output);
    m_outputFileName = output;

    QComboBox* codecs = Item<QComboBox>(IDC_COMBO_CODEC);
    // With AVI and no usable compressor the recorder takes its default one.
    m_videoCompression = FormatAt(formats->currentIndex()) == &kRecordingFormat && codecs->currentIndex() >= 0
                             ? codecs->currentText().toStdString()
                             : kDefaultCompressor;

    m_frameRate = Item<QComboBox>(IDC_COMBO_FRAMERATE)->currentText().left(2).trimmed().toInt();

    QComboBox* sizes = Item<QComboBox>(IDC_COMBO_RESOLUTION);
    m_resolution = sizes->currentIndex();
    const VideoFormat* chosen = FindVideoFormat(m_outputFormat);
    const bool mobile = chosen && chosen->sizes == SizeList::Mobile;
    const int position = m_resolution;
    if (mobile) {
        const bool valid = position >= 0 && position < int(std::size(kMobileSizes));
        m_resolutionWidth = valid ? kMobileSizes[position].width : 176;
        m_resolutionHeight = valid ? kMobileSizes[position].height : 144;
    } else if (position >= 0 && position < kScreenSizePosition) {
        m_resolutionWidth = kGeneralSizes[position].width;
        m_resolutionHeight = kGeneralSizes[position].height;
    } else if (position == kScreenSizePosition) {
        m_resolutionWidth = ScreenSize().width();
        m_resolutionHeight = ScreenSize().height();
    } else if (position == kCustomSizePosition) {
        m_resolutionWidth = Item<QLineEdit>(IDC_EDIT_WIDTH)->text().toInt();
        m_resolutionHeight = Item<QLineEdit>(IDC_EDIT_HEIGHT)->text().toInt();
    } else {
        m_resolutionWidth = key::ResolutionWidth.defaultNumber;
        m_resolutionHeight = key::ResolutionHeight.defaultNumber;
    }
    if (m_resolutionWidth < kMinimumWidth || m_resolutionHeight < kMinimumHeight) {
        WarningBox("Minimum resolution must be 100 x 100.");
        GetDlgItem(IDC_EDIT_WIDTH)->setFocus();
        return false;
    }
    TakeSoundFields();
    return true;
}

void CAVSettingPage::TakeSoundFields() {
    m_captureSound = Item<QCheckBox>(IDC_CHECK_SOUND)->isChecked();
    m_soundDevice = Item<QComboBox>(IDC_COMBO_SOUNDDEVICE)->currentIndex();
    // No device selected: the first one, which is what the capture opens by default.
    if (m_soundDevice < 0) m_soundDevice = 0;
    m_recordFrom = m_captureSound ? (Item<QRadioButton>(IDC_RADIO_MICROPHONE)->isChecked() ? 1 : 2) : 0;
    const int quality = Item<QComboBox>(IDC_COMBO_QUALITY)->currentIndex();
    const AudioQuality& chosen =
        quality >= 0 && quality < int(std::size(kAudioQualities)) ? kAudioQualities[quality] : kNoAudioQuality;
    const AudioQuality stored = StoredAudioQuality(chosen, FormatAt(Item<QComboBox>(IDC_COMBO_FORMAT)->currentIndex()));
    m_bitRate = stored.bitRate;
    m_audioProperties = stored.audioProperties;
}

void CAVSettingPage::AddTools() {
    AddTool(IDC_COMBO_FORMAT, "Select the Output video file format.", "Unable to add file type combo to the tooltip\n");
    AddTool(IDC_COMBO_CODEC, "Choose the codec used for the compression.",
            "Unable to add Choose the compressor combo box to the tooltip\n");
    AddTool(IDC_COMBO_FRAMERATE,
            "Choose the frames per second of the output video file.Higher the Frame Rate, smoother the video playback, "
            "but larger the file size.",
            "Unable to add FPS combo box to the tooltip\n");
    AddTool(IDC_COMBO_RESOLUTION,
            "Choose the desired resolution of the output video.Select Custom to enter a resolution of your choice.",
            "Unable to add Video Resolution combo box to the tooltip\n");
    AddTool(IDC_CHECK_SOUND, "Select to record sound.", "Unable to add capture sound check box to the tooltip\n");
    AddTool(IDC_RADIO_MICROPHONE, "Records sound from a connected microphone.",
            "Unable to add microphone radio button to the tooltip\n");
    AddTool(IDC_COMBO_SOUNDDEVICE, "Select the sound card or any other audio device on your system.",
            "Unable to add sound device combo box to the tooltip\n");
    AddTool(IDC_COMBO_AUDIOPROPS,
            "Select a desired combination of audio properties. The Higher the values, better the audio quality.",
            "Unable to add audio properties combo box to the tooltip\n");
}

void CAVSettingPage::SaveSettings() {
    CRegSettings settings;
    settings.Write(key::OutputFormat, m_outputFormat);
    settings.Write(key::OutputFileName, m_outputFileName);
    settings.Write(key::FrameRate, m_frameRate);
    settings.Write(key::VideoCompression, m_videoCompression);
    settings.Write(key::Resolution, m_resolution);
    settings.Write(key::ResolutionWidth, m_resolutionWidth);
    settings.Write(key::ResolutionHeight, m_resolutionHeight);
    settings.Write(key::CaptureSound, m_captureSound ? 1 : 0);
    settings.Write(key::SoundDevice, m_soundDevice);
    settings.Write(key::AudioProperties, m_audioProperties);
    settings.Write(key::RecordFrom, m_recordFrom);
    settings.Write(key::BitRate, m_bitRate);
}
