// The Capture Mode page: the stored mode, interval and mouse setting, the interval list's
// enabling, and what Next takes.

#include "WizardTestSupport.h"

#include "settings/RegSettings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

using wizardtest::Settle;
using wizardtest::SheetFixture;

namespace {

class CapturePage : public SheetFixture {
public:
    CPPTSettingPage& Page() { return Sheet().PPTSettingPage(); }
    QRadioButton* Radio(int id) { return Page().Item<QRadioButton>(id); }
    QComboBox* Seconds() { return Page().Item<QComboBox>(1012); }
    bool NextFromHere() {
        Press(QWizard::NextButton);
        return CurrentIndex() == 4;
    }
};

TEST(CaptureMode, StoredValuesPresetThePage) {
    struct Case {
        std::optional<std::int32_t> mode, seconds, mouse;
        int checked;
        int position;
        bool listEnabled, mouseChecked;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 1015, 0, false, false},   // first run
        {1, 4, 0, 1015, 4, false, false},
        {2, 29, 1, 1028, 29, true, true},
        {3, 0, 5, 1016, 0, false, true},
        {9, 0, 0, 1016, 0, false, false},
        {0, 0, 0, 1016, 0, false, false},
        {2, 31, 0, 1028, 0, true, false},   // outside the list: the first entry
        {2, -1, 0, 1028, 0, true, false},
    };
    for (const Case& c : cases) {
        CapturePage f;
        CRegSettings s;
        if (c.mode) s.WriteNumber(kSectionPPTSettings, "SlideShowCaptureMode", *c.mode);
        if (c.seconds) s.WriteNumber(kSectionPPTSettings, "TimeinSec", *c.seconds);
        if (c.mouse) s.WriteNumber(kSectionPPTSettings, "MouseCapture", *c.mouse);
        f.ToCaptureMode();
        ASSERT_EQ(f.CurrentIndex(), 3);
        const int mode = c.mode.value_or(-1);
        EXPECT_TRUE(f.Radio(c.checked)->isChecked()) << mode;
        EXPECT_EQ(f.Seconds()->currentIndex(), c.position) << mode;
        EXPECT_EQ(f.Seconds()->isEnabled(), c.listEnabled) << mode;
        EXPECT_EQ(f.Page().Item<QCheckBox>(1037)->isChecked(), c.mouseChecked) << mode;
    }
}

TEST(CaptureMode, TheListHasThirtyIntervalsAndTheControlsTheirTexts) {
    CapturePage f;
    f.ToCaptureMode();
    ASSERT_EQ(f.Seconds()->count(), 30);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(f.Seconds()->itemText(i), QString::number(i + 1));
    EXPECT_EQ(f.Radio(1028)->text(), "Automatically &Advance slides");
    EXPECT_EQ(f.Radio(1016)->text(), "&Manually Advance the Slide Show");
    EXPECT_EQ(f.Radio(1015)->text(), "Use &Existing PowerPoint Slide Show timings");
    EXPECT_EQ(f.Page().Item<QCheckBox>(1037)->text(), "&Capture mouse cursor while recording");
    const std::pair<int, const char*> tips[] = {
        {1015, "Retains the original slide advancement timings present in the PowerPoint presentation."},
        {1028, "Advances slides automatically during the capture mode based on the time interval you choose."},
        {1016, "Allows you to advance the slides manually during the capture process."},
        {1037, "Records the movement of the mouse pointer during the capture process."}};
    for (auto [id, tip] : tips) EXPECT_EQ(f.Page().GetDlgItem(id)->toolTip().toStdString(), tip) << id;
}

TEST(CaptureMode, NextTakesModeIntervalAndMouse) {
    struct Case {
        int radio;
        int position;
        bool mouse;
        std::int32_t mode;
    };
    const Case cases[] = {{1028, 29, false, 2}, {1028, 0, true, 2}, {1015, 6, false, 1}, {1016, 12, true, 3}};
    for (const Case& c : cases) {
        CapturePage f;
        f.ToCaptureMode();
        // The interval is chosen first, then the mode: the position is kept for every mode.
        f.Radio(1028)->click();
        f.Seconds()->setCurrentIndex(c.position);
        f.Radio(c.radio)->click();
        EXPECT_EQ(f.Seconds()->isEnabled(), c.radio == 1028);
        EXPECT_EQ(f.Seconds()->currentIndex(), c.position);
        f.Page().Item<QCheckBox>(1037)->setChecked(c.mouse);
        ASSERT_TRUE(f.NextFromHere());
        EXPECT_EQ(f.Page().SlideShowCaptureMode(), c.mode);
        EXPECT_EQ(f.Page().TimeinSec(), c.position);
        EXPECT_EQ(f.Page().MouseCapture(), c.mouse ? 1 : 0);
    }
}

}   // namespace
