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
constexpr int kFormatAVI = 0, kFormatMPEG1 = 2, kFormatMPEG2 = 3, kFormat3G2 = 6, kFormat3GP = 7;

constexpr const char* kDefaultCompressor = "Microsoft MPEG-4 Video Codec V1";
constexpr const char* kBestAudio = "44.1 kHz, stereo, 16-bit";

constexpr const char* kGeneralFrameRates[] = {"5 FPS ", "10 FPS ", "15 FPS ", "20 FPS ", "25 FPS ", "30 FPS "};
constexpr const char* kTelevisionFrameRates[] = {"25 FPS - (PAL)", "29.97 FPS - (NTSC)"};

struct Size {
    const char* label;
    int width, height;
};
constexpr Size kGeneralResolutions[] = {
    {"320x240", 320, 240}, {"352x288 (Video CD)", 352, 288}, {"640x480", 640, 480},
    {"720x576 (PAL)", 720, 576}, {"720x480 (NTSC)", 720, 480}};
constexpr int kScreenResolution = 5;
constexpr int kCustomResolution = 6;
constexpr Size kMobileResolutions[] = {
    {"128x96", 128, 96}, {"176x144", 176, 144}, {"352x288", 352, 288}, {"704x576", 704, 576}, {"1408x1152", 1408, 1152}};

struct Quality {
    std::int32_t bitRate;
    const char* audioProperties;
};
constexpr Quality kQualities[] = {{32, "11.025 kHz, mono, 8-bit"},
                                  {128, "22.05 kHz, mono, 16-bit"},
                                  {256, "22.05 kHz, stereo, 16-bit"},
                                  {320, "44.1 kHz, stereo, 16-bit"}};
constexpr Quality kNoQuality{128, kBestAudio};
constexpr int kQualityBest = 3;

// The wave formats a device may report, in the order the audio-properties list shows them.
struct WaveFormat {
    const char* label;
    std::uint32_t flag;
};
constexpr WaveFormat kWaveFormats[] = {
    {"11.025 kHz, mono, 8-bit", 0x1},      {"11.025 kHz, mono, 16-bit", 0x4},    {"22.05 kHz, mono, 8-bit", 0x10},
    {"22.05 kHz, mono, 16-bit", 0x40},     {"44.1 kHz, mono, 8-bit", 0x100},     {"44.1 kHz, mono, 16-bit", 0x400},
    {"11.025 kHz, stereo, 8-bit", 0x2},    {"11.025 kHz, stereo, 16-bit", 0x8},  {"22.05 kHz, stereo, 8-bit", 0x20},
    {"22.05 kHz, stereo, 16-bit", 0x80},   {"44.1 kHz, stereo, 8-bit", 0x200},   {"44.1 kHz, stereo, 16-bit", 0x800}};

int DecimalDigits(int n) {
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

bool IsMobile(const std::string& format) {
    return DescriptionEquals(format, "3G2") || DescriptionEquals(format, "3GP");
}

template <class Labels>
void Fill(QComboBox* list, const Labels& labels) {
    list->clear();
    for (const auto& label : labels) list->addItem(QString::fromUtf8(label));
}

}  // namespace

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
    for (const Format& f : kFormats) formats->addItem(f.label);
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
    const std::string format = settings.ReadString(kSectionAVSettings, "OutputFormat", "AVI");
    // A stored format outside the list selects the first entry, not none.
    const int found = DescriptionEquals(format, "AVI") ? kFormatAVI : FindStringFrom1(formats, format);
    formats->setCurrentIndex(found >= 0 ? found : 0);

    QComboBox* codecs = Item<QComboBox>(IDC_COMBO_CODEC);
    const int codec = FindStringFrom1(codecs, settings.ReadString(kSectionAVSettings, "VideoCompression", kDefaultCompressor));
    codecs->setCurrentIndex(codec >= 0 ? codec : 0);

    LoadSoundSettings();
}

void CAVSettingPage::LoadSoundSettings() {
    CRegSettings settings;
    Item<QCheckBox>(IDC_CHECK_SOUND)->setChecked(settings.ReadNumber(kSectionAVSettings, "CaptureSound", 0) != 0);
    QComboBox* devices = Item<QComboBox>(IDC_COMBO_SOUNDDEVICE);
    const std::int32_t device = settings.ReadNumber(kSectionAVSettings, "SoundDevice", 0);
    // A stored device outside the list selects the first entry, not none.
    devices->setCurrentIndex(device >= 0 && device < devices->count() ? device : (devices->count() > 0 ? 0 : -1));
    OnSelchangeSoundDevice();
    // Every visit starts at the best quality; the stored one is not restored.
    Item<QComboBox>(IDC_COMBO_QUALITY)->setCurrentIndex(kQualityBest);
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
    const int index = Item<QComboBox>(IDC_COMBO_FORMAT)->currentIndex();
    if (index < 0) return;
    QComboBox* rates = Item<QComboBox>(IDC_COMBO_FRAMERATE);
    QComboBox* sizes = Item<QComboBox>(IDC_COMBO_RESOLUTION);
    const bool avi = index == kFormatAVI;
    GetDlgItem(IDC_COMBO_CODEC)->setVisible(avi);
    GetDlgItem(IDC_STATIC_CODEC)->setVisible(avi);
    if (index == kFormatMPEG1 || index == kFormatMPEG2)
        Fill(rates, kTelevisionFrameRates);
    else
        Fill(rates, kGeneralFrameRates);

    // Signals off while the list is refilled: the custom edits follow the final selection only.
    sizes->blockSignals(true);
    sizes->clear();
    const QSize screen = ScreenSize();
    if (index == kFormat3G2 || index == kFormat3GP) {
        for (const Size& s : kMobileResolutions) {
            if (s.width == 1408 && (screen.width() < 1408 || screen.height() < 1152)) continue;
            sizes->addItem(s.label);
        }
    } else {
        for (const Size& s : kGeneralResolutions) sizes->addItem(s.label);
        sizes->addItem(QString::asprintf("%dx%d", screen.width(), screen.height()));
        sizes->addItem("Custom...");
    }

    CRegSettings settings;
    const std::string frameRate = std::to_string(settings.ReadNumber(kSectionAVSettings, "FrameRate", 5));
    const int rate = FindStringFrom1(rates, frameRate);
    rates->setCurrentIndex(rate >= 0 ? rate : 0);

    const std::int32_t stored = settings.ReadNumber(kSectionAVSettings, "Resolution", 5);
    sizes->setCurrentIndex(index == kFormat3G2 || index == kFormat3GP ? 1 : kScreenResolution);
    sizes->blockSignals(false);
    OnSelchangeResolution();
    if (stored == CustomResolutionPosition()) {
        const std::int32_t width = std::min(settings.ReadNumber(kSectionAVSettings, "ResolutionWidth", 320), screen.width());
        const std::int32_t height =
            std::min(settings.ReadNumber(kSectionAVSettings, "ResolutionHeight", 240), screen.height());
        Item<QLineEdit>(IDC_EDIT_WIDTH)->setText(QString::number(width));
        Item<QLineEdit>(IDC_EDIT_HEIGHT)->setText(QString::number(height));
    }
}

int CAVSettingPage::CustomResolutionPosition() const {
    return Item<QComboBox>(IDC_COMBO_RESOLUTION)->findText("Custom...", Qt::MatchExactly);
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
    const int selected = FindStringFrom1(properties, settings.ReadString(kSectionAVSettings, "AudioProperties", kBestAudio));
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
    const int index = Item<QComboBox>(IDC_COMBO_FORMAT)->currentIndex();
    const char* extension = index >= 0 ? kFormats[std::size_t(index)].extension : "";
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
    m_videoCompression = formats->currentIndex() == kFormatAVI && codecs->currentIndex() >= 0
                             ? codecs->currentText().toStdString()
                             : kDefaultCompressor;

    m_frameRate = Item<QComboBox>(IDC_COMBO_FRAMERATE)->currentText().left(2).trimmed().toInt();

    QComboBox* sizes = Item<QComboBox>(IDC_COMBO_RESOLUTION);
    m_resolution = sizes->currentIndex();
    const bool mobile = IsMobile(m_outputFormat);
    const int position = m_resolution;
    if (mobile) {
        const bool valid = position >= 0 && position < int(std::size(kMobileResolutions));
        m_resolutionWidth = valid ? kMobileResolutions[position].width : 176;
        m_resolutionHeight = valid ? kMobileResolutions[position].height : 144;
    } else if (position >= 0 && position < kScreenResolution) {
        m_resolutionWidth = kGeneralResolutions[position].width;
        m_resolutionHeight = kGeneralResolutions[position].height;
    } else if (position == kScreenResolution) {
        m_resolutionWidth = ScreenSize().width();
        m_resolutionHeight = ScreenSize().height();
    } else if (position == kCustomResolution) {
        m_resolutionWidth = Item<QLineEdit>(IDC_EDIT_WIDTH)->text().toInt();
        m_resolutionHeight = Item<QLineEdit>(IDC_EDIT_HEIGHT)->text().toInt();
    } else {
        m_resolutionWidth = 320;
        m_resolutionHeight = 240;
    }
    if (m_resolutionWidth < 100 || m_resolutionHeight < 96) {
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
    const Quality& q = quality >= 0 && quality < int(std::size(kQualities)) ? kQualities[quality] : kNoQuality;
    m_bitRate = q.bitRate;
    m_audioProperties = q.audioProperties;
    const int format = Item<QComboBox>(IDC_COMBO_FORMAT)->currentIndex();
    if (format == kFormatMPEG1 || format == kFormatMPEG2) m_audioProperties = kBestAudio;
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
    settings.WriteNumber(kSectionAVSettings, "RecordFrom", m_recordFrom);
    settings.WriteNumber(kSectionAVSettings, "BitRate", m_bitRate);
}
