#include "resources/DialogTemplates.h"

#include "resources/Resources.h"

#include <QFontMetrics>
#include <QGuiApplication>

namespace resources {

namespace {

using K = ControlKind;

constexpr int kPageFontPoints = 8;

// Welcome: the texts stand right of the watermark's picture band.
constexpr ControlTemplate kWelcomeControls[] = {
    {IDC_TEXT_TITLE, K::Static, "", 115, 10, 195, 26},
    {IDC_TEXT_1, K::Static, "", 115, 44, 195, 40},
    {IDC_TEXT_2, K::Static, "", 115, 92, 195, 20},
    {IDC_TEXT_VERSION, K::Static, "", 115, 160, 195, 24},
};

constexpr ControlTemplate kFilePropControls[] = {
    {IDC_HEADING_1, K::Heading, "", 7, 4, 200, 10},
    {IDC_HEADING_1_TEXT, K::Static, "", 7, 17, 303, 10},
    {IDC_STATIC, K::Static, "File:", 7, 34, 50, 8},
    {IDC_EDIT_PPTFILE, K::Edit, "", 62, 32, 188, 13, kStyleReadOnly | kStyleAutoHScroll},
    {IDC_BROWSE_PPTFILE, K::Button, "B&rowse...", 256, 31, 54, 14},
    {IDC_HEADING_2, K::Heading, "", 7, 62, 200, 10},
    {IDC_HEADING_2_TEXT, K::Static, "", 7, 75, 303, 10},
    {IDC_STATIC, K::Static, "Output Folder:", 7, 92, 54, 8},
    {IDC_EDIT_OUTFOLDER, K::Edit, "", 62, 90, 188, 13, kStyleReadOnly | kStyleAutoHScroll},
    {IDC_BROWSE_OUTFOLDER, K::Button, "Br&owse...", 256, 89, 54, 14},
};

constexpr const char* kQualityItems[] = {"Low", "Good", "Better", "Best"};

// Video settings on the left, audio settings on the right.
constexpr ControlTemplate kAVSettingControls[] = {
    {IDC_HEADING_1, K::Heading, "", 7, 3, 145, 10},
    {IDC_STATIC, K::Static, "&Output file format:", 7, 19, 64, 8},
    {IDC_COMBO_FORMAT, K::DropList, "", 72, 17, 82, 12},
    {IDC_STATIC_CODEC, K::Static, "Video codec:", 7, 36, 64, 8},
    {IDC_COMBO_CODEC, K::DropList, "", 72, 34, 82, 12},
    {IDC_STATIC, K::Static, "&Frame Rate (FPS):", 7, 53, 64, 8},
    {IDC_COMBO_FRAMERATE, K::DropList, "", 72, 51, 82, 12},
    {IDC_STATIC, K::Static, "&Resolution:", 7, 70, 64, 8},
    {IDC_COMBO_RESOLUTION, K::DropList, "", 72, 68, 82, 12},
    {IDC_EDIT_WIDTH, K::Edit, "", 72, 86, 35, 12, kStyleNumber | kStyleHidden},
    {IDC_STATIC_X, K::Static, "X", 110, 88, 8, 8, kStyleHidden},
    {IDC_EDIT_HEIGHT, K::Edit, "", 119, 86, 35, 12, kStyleNumber | kStyleHidden},

    {IDC_HEADING_2, K::Heading, "", 166, 3, 145, 10},
    {IDC_CHECK_SOUND, K::CheckBox, "&Capture sound", 166, 18, 140, 10},
    {IDC_STATIC_NODEVICE, K::Static, "No audio devices are installed.", 166, 31, 145, 8, kStyleHidden},
    {IDC_STATIC, K::Static, "&Sound Device:", 166, 53, 54, 8},
    {IDC_COMBO_SOUNDDEVICE, K::DropList, "", 222, 51, 88, 12},
    {IDC_STATIC, K::Static, "Audio Quality:", 166, 70, 54, 8},
    {IDC_COMBO_QUALITY, K::DropList, "", 222, 68, 88, 12, kStyleNone, kQualityItems},
    {IDC_STATIC, K::Static, "&Audio Properties:", 166, 87, 54, 8, kStyleHidden},
    {IDC_COMBO_AUDIOPROPS, K::DropList, "", 222, 85, 88, 12, kStyleHidden},
    {IDC_STATIC, K::Static, "Record from:", 166, 104, 54, 8, kStyleHidden},
    {IDC_RADIO_SPEAKER, K::RadioButton, "S&peaker", 222, 103, 42, 10, kStyleHidden | kStyleDisabled | kStyleGroup},
    {IDC_RADIO_MICROPHONE, K::RadioButton, "&Microphone", 265, 103, 46, 10, kStyleHidden},
};

constexpr const char* kSecondsItems[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                         "11", "12", "13", "14", "15", "16", "17", "18", "19", "20",
                                         "21", "22", "23", "24", "25", "26", "27", "28", "29", "30"};

constexpr ControlTemplate kPPTSettingControls[] = {
    {IDC_STATIC, K::Icon, "", 7, 4, 20, 20, kStyleNone, {}, IDI_CAPTURE_MODE},
    {IDC_STATIC, K::Heading, "Capture Mode", 32, 9, 120, 10},
    {IDC_RADIO_AUTO, K::RadioButton, "Automatically &Advance slides", 32, 30, 200, 10, kStyleGroup},
    {IDC_STATIC, K::Static, "After E&very", 46, 46, 44, 8},
    {IDC_COMBO_SECONDS, K::DropList, "", 92, 44, 34, 12, kStyleNone, kSecondsItems},
    {IDC_STATIC, K::Static, "seconds", 131, 46, 40, 8},
    {IDC_RADIO_MANUAL, K::RadioButton, "&Manually Advance the Slide Show", 32, 63, 200, 10},
    {IDC_RADIO_EXISTING, K::RadioButton, "Use &Existing PowerPoint Slide Show timings", 32, 79, 220, 10},
    {IDC_STATIC, K::Separator, "", 7, 98, 303, 2},
    {IDC_CHECK_MOUSE, K::CheckBox, "&Capture mouse cursor while recording", 32, 108, 200, 10},
};

constexpr ControlTemplate kFinishControls[] = {
    {IDC_TEXT_TITLE, K::Static, "", 115, 10, 195, 26},
    {IDC_TEXT_1, K::Static, "", 115, 44, 195, 32},
    {IDC_CHECK_AUTORECORD, K::CheckBox, "&Start recording automatically", 115, 86, 195, 10},
    {IDC_FINISH_NOTE, K::Static,
     "Note: the slide show starts in its own window; press ESC there to finish the recording.", 115, 104, 195, 24},
    {IDC_STATIC, K::Static, "Click finish to exit this wizard and enter the Capture Mode.", 115, 168, 195, 16},
};

constexpr DialogTemplate kWizardTemplates[] = {
    {IDD_WELCOME_PAGE, 317, 193, "Velmora", nullptr, kPageFontPoints, kWelcomeControls},
    {IDD_FILEPROP_PAGE, 317, 143, "Velmora", nullptr, kPageFontPoints, kFilePropControls},
    {IDD_AVSETTING_PAGE, 317, 143, "Velmora", nullptr, kPageFontPoints, kAVSettingControls},
    {IDD_PPTSETTING_PAGE, 317, 143, "Velmora", nullptr, kPageFontPoints, kPPTSettingControls},
    {IDD_FINISH_PAGE, 317, 193, "Velmora", nullptr, kPageFontPoints, kFinishControls},
};

}   // namespace

const DialogTemplate& ContainerDialogTemplate() {
    static const DialogTemplate t{IDD_PPTCONTAINER_DIALOG, 526, 350, "Press ESC key to finish.",
                                  "PPTContainerDlgClass",  8};
    return t;
}

const DialogTemplate* WizardDialogTemplate(int id) {
    for (const DialogTemplate& t : kWizardTemplates)
        if (t.id == id) return &t;
    return nullptr;
}

QFont DialogFont(const DialogTemplate& dialogTemplate) {
    QFont font = QGuiApplication::font();
    font.setPointSize(dialogTemplate.fontPointSize);
    return font;
}

QSize DialogBaseUnits(const QFont& font) {
    QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    const int cx = (letters / 26 + 1) / 2;   // the average over 52 letters, rounded
    return QSize(cx, metrics.height());
}

QSize DialogUnitsToPixels(int xDlu, int yDlu, const QFont& font) {
    const QSize base = DialogBaseUnits(font);
    return QSize(xDlu * base.width() / 4, yDlu * base.height() / 8);
}

QRect DialogUnitsToPixels(const QRect& dlu, const QFont& font) {
    const QSize topLeft = DialogUnitsToPixels(dlu.x(), dlu.y(), font);
    const QSize size = DialogUnitsToPixels(dlu.width(), dlu.height(), font);
    return QRect(topLeft.width(), topLeft.height(), size.width(), size.height());
}

}   // namespace resources
