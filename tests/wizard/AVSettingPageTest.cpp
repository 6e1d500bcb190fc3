// The Audio and Video Settings page on a 1280 by 1024 screen (one case on a 1600 by 1200 one):
// the format list and what each format shows, the compressor list, frame rates, resolutions,
// the custom size and its typing rule, what Next takes, and the sound quality table.

#include "WizardTestSupport.h"

#include "settings/CompressorList.h"
#include "settings/RegSettings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using wizardtest::Settle;
using wizardtest::SheetFixture;

namespace {

QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

class AVPage : public SheetFixture {
public:
    CAVSettingPage& Page() { return Sheet().AVSettingPage(); }
    QComboBox* List(int id) { return Page().Item<QComboBox>(id); }
    QLineEdit* Edit(int id) { return Page().Item<QLineEdit>(id); }
    bool Shown(int id) { return Page().GetDlgItem(id)->isVisible(); }
    // Chooses a format as the user does (the list's own selection signal).
    void ChooseFormat(const char* label) {
        QComboBox* formats = List(1020);
        const int index = formats->findText(label);
        ASSERT_GE(index, 0) << label;
        formats->setCurrentIndex(index);
        emit formats->activated(index);
        Settle();
    }
    void ChooseResolution(const char* label) {
        const int index = List(1014)->findText(label);
        ASSERT_GE(index, 0) << label;
        List(1014)->setCurrentIndex(index);
        Settle();
    }
    // Next on this page: true when it moved on.
    bool Next() {
        Press(QWizard::NextButton);
        return CurrentIndex() == 3;
    }
};

const QStringList kGeneralRates = {"5 FPS ", "10 FPS ", "15 FPS ", "20 FPS ", "25 FPS ", "30 FPS "};
const QStringList kTelevisionRates = {"25 FPS - (PAL)", "29.97 FPS - (NTSC)"};
const QStringList kGeneralSizes = {"320x240",        "352x288 (Video CD)", "640x480",  "720x576 (PAL)",
                                   "720x480 (NTSC)", "1280x1024",          "Custom..."};
const QStringList kMobileSizes = {"128x96", "176x144", "352x288", "704x576"};

TEST(AVSetting, FirstRunShowsAviWithTheFirstCompressorFiveFpsAndTheScreenSize) {
    AVPage f;
    f.ToAVSettings();
    ASSERT_EQ(f.CurrentIndex(), 2);
    EXPECT_EQ(Items(f.List(1020)),
              QStringList({"AVI", "WMV", "MPEG1", "MPEG2", "MP4", "FLV", "3G2", "3GP", "SWF", "MOV", "ASF"}));
    EXPECT_EQ(f.List(1020)->currentText(), "AVI");
    EXPECT_TRUE(f.Shown(1022));
    EXPECT_TRUE(f.Shown(1061));
    // The list is the compressor table, entry for record.
    ASSERT_TRUE(CompressorList);
    ASSERT_EQ(f.List(1022)->count(), CompressorList->count);
    for (int i = 0; i < CompressorList->count; ++i)
        EXPECT_EQ(f.List(1022)->itemText(i).toStdString(), CompressorList->records[i].szDescription);
    // "Microsoft MPEG-4 Video Codec V1" is not installed here: the first one.
    EXPECT_EQ(f.List(1022)->currentIndex(), 0);
    EXPECT_EQ(Items(f.List(1013)), kGeneralRates);
    EXPECT_EQ(f.List(1013)->currentText(), "5 FPS ");
    EXPECT_EQ(Items(f.List(1014)), kGeneralSizes);
    EXPECT_EQ(f.List(1014)->currentText(), "1280x1024");
    for (int id : {1030, 1031, 1032}) EXPECT_FALSE(f.Shown(id)) << id;
    EXPECT_EQ(f.Edit(1030)->maxLength(), 4);
    EXPECT_EQ(f.Edit(1031)->maxLength(), 4);
    EXPECT_EQ(f.Page().Item<QLabel>(1008)->text(), "Video Settings");
    EXPECT_EQ(f.Page().Item<QLabel>(1010)->text(), "Audio Settings");
    EXPECT_EQ(Items(f.List(1062)), QStringList({"Low", "Good", "Better", "Best"}));
    EXPECT_EQ(f.List(1062)->currentText(), "Best");
    EXPECT_FALSE(f.Page().Item<QCheckBox>(1021)->isChecked());
    const std::pair<int, const char*> tips[] = {
        {1020, "Select the Output video file format."},
        {1022, "Choose the codec used for the compression."},
        {1013,
         "Choose the frames per second of the output video file.Higher the Frame Rate, smoother the video "
         "playback, but larger the file size."},
        {1014, "Choose the desired resolution of the output video.Select Custom to enter a resolution of your choice."},
        {1021, "Select to record sound."},
        {1034, "Records sound from a connected microphone."},
        {1016, "Select the sound card or any other audio device on your system."},
        {1018, "Select a desired combination of audio properties. The Higher the values, better the audio quality."}};
    for (auto [id, tip] : tips) EXPECT_EQ(f.Page().GetDlgItem(id)->toolTip().toStdString(), tip) << id;
    EXPECT_TRUE(f.Page().GetDlgItem(1062)->toolTip().isEmpty());
}

TEST(AVSetting, EachFormatShowsItsListsAndResetsTheResolution) {
    struct Case {
        const char* format;
        bool codec;
        QStringList rates;
        QStringList sizes;
        const char* size;
    };
    const Case cases[] = {{"AVI", true, kGeneralRates, kGeneralSizes, "1280x1024"},
                          {"WMV", false, kGeneralRates, kGeneralSizes, "1280x1024"},
                          {"MPEG1", false, kTelevisionRates, kGeneralSizes, "1280x1024"},
                          {"MPEG2", false, kTelevisionRates, kGeneralSizes, "1280x1024"},
                          {"MP4", false, kGeneralRates, kGeneralSizes, "1280x1024"},
                          {"FLV", false, kGeneralRates, kGeneralSizes, "1280x1024"},
                          {"3G2", false, kGeneralRates, kMobileSizes, "176x144"},
                          {"3GP", false, kGeneralRates, kMobileSizes, "176x144"},
                          {"SWF", false, kGeneralRates, kGeneralSizes, "1280x1024"},
                          {"MOV", false, kGeneralRates, kGeneralSizes, "1280x1024"},
                          {"ASF", false, kGeneralRates, kGeneralSizes, "1280x1024"}};
    AVPage f;
    f.ToAVSettings();
    for (const Case& c : cases) {
        // A choice made before the change is not carried over.
        if (f.List(1014)->findText("Custom...") >= 0) f.ChooseResolution("Custom...");
        f.ChooseFormat(c.format);
        EXPECT_EQ(f.Shown(1022), c.codec) << c.format;
        EXPECT_EQ(f.Shown(1061), c.codec) << c.format;
        EXPECT_EQ(Items(f.List(1013)), c.rates) << c.format;
        EXPECT_EQ(Items(f.List(1014)), c.sizes) << c.format;
        EXPECT_EQ(f.List(1014)->currentText().toStdString(), c.size) << c.format;
        for (int id : {1030, 1031, 1032}) EXPECT_FALSE(f.Shown(id)) << c.format;
    }
}

// Run with --screen=1600x1200 (its own ctest entry).
TEST(AVSetting, LargeScreenOffersTheLargestMobileSize) {
    if (QGuiApplication::primaryScreen()->geometry().width() != 1600) GTEST_SKIP() << "needs a 1600 by 1200 screen";
    AVPage f;
    f.ToAVSettings();
    f.ChooseFormat("3GP");
    EXPECT_EQ(Items(f.List(1014)), QStringList({"128x96", "176x144", "352x288", "704x576", "1408x1152"}));
    f.ChooseFormat("AVI");
    EXPECT_EQ(f.List(1014)->itemText(5), "1600x1200");
    EXPECT_EQ(f.Edit(1030)->maxLength(), 4);
}

TEST(AVSetting, TheStoredFrameRateSelectsTheFirstLabelThatBeginsWithIt) {
    struct Case {
        std::optional<std::int32_t> stored;
        const char* format;
        const char* chosen;   // null: keep what the page selects
        const char* selected;
        std::int32_t next;
    };
    const Case cases[] = {
        {std::nullopt, "AVI", nullptr, "5 FPS ", 5},
        {5, "MPEG1", nullptr, "25 FPS - (PAL)", 25},
        {5, "MPEG2", "29.97 FPS - (NTSC)", "29.97 FPS - (NTSC)", 29},
        {25, "MPEG1", nullptr, "25 FPS - (PAL)", 25},
        {29, "MPEG2", nullptr, "29.97 FPS - (NTSC)", 29},
        {29, "AVI", nullptr, "5 FPS ", 5},
        {30, "MP4", nullptr, "30 FPS ", 30},
        {10, "FLV", "15 FPS ", "15 FPS ", 15},
    };
    for (const Case& c : cases) {
        AVPage f;
        if (c.stored) CRegSettings().WriteNumber(kSectionAVSettings, "FrameRate", *c.stored);
        f.ToAVSettings();
        f.ChooseFormat(c.format);
        if (c.chosen) f.List(1013)->setCurrentIndex(f.List(1013)->findText(c.chosen));
        EXPECT_EQ(f.List(1013)->currentText().toStdString(), c.selected) << c.format << " " << c.stored.value_or(-1);
        ASSERT_TRUE(f.Next());
        EXPECT_EQ(f.Page().FrameRate(), c.next) << c.format;
    }
}

TEST(AVSetting, NextTakesTheSizeAndRefusesLessThanTheMinimum) {
    struct Case {
        const char* format;
        const char* size;
        const char* width;
        const char* height;
        bool passes;
        std::int32_t position, w, h;
    };
    const Case cases[] = {
        {"AVI", "640x480", nullptr, nullptr, true, 2, 640, 480},
        {"AVI", "320x240", nullptr, nullptr, true, 0, 320, 240},
        {"WMV", "720x480 (NTSC)", nullptr, nullptr, true, 4, 720, 480},
        {"MP4", "1280x1024", nullptr, nullptr, true, 5, 1280, 1024},
        {"AVI", "Custom...", "100", "96", true, 6, 100, 96},
        {"AVI", "Custom...", "1280", "1024", true, 6, 1280, 1024},
        {"AVI", "Custom...", "99", "200", false, 6, 99, 200},
        {"AVI", "Custom...", "200", "95", false, 6, 200, 95},
        {"AVI", "Custom...", "", "300", false, 6, 0, 300},
        {"3GP", "128x96", nullptr, nullptr, true, 0, 128, 96},
        {"3G2", "704x576", nullptr, nullptr, true, 3, 704, 576},
    };
    for (const Case& c : cases) {
        AVPage f;
        f.ToAVSettings();
        f.ChooseFormat(c.format);
        f.ChooseResolution(c.size);
        if (c.width) {
            EXPECT_TRUE(f.Shown(1030) && f.Shown(1031) && f.Shown(1032));
            f.Edit(1030)->setText(c.width);
            f.Edit(1031)->setText(c.height);
        }
        if (!c.passes) f.answers.MessageBox(QMessageBox::Ok);
        EXPECT_EQ(f.Next(), c.passes) << c.size << " " << (c.width ? c.width : "");
        EXPECT_EQ(f.Page().Resolution(), c.position);
        EXPECT_EQ(f.Page().ResolutionWidth(), c.w);
        EXPECT_EQ(f.Page().ResolutionHeight(), c.h);
        if (!c.passes) {
            ASSERT_EQ(f.answers.Boxes().size(), 1u);
            EXPECT_EQ(f.answers.Boxes()[0].text, "Minimum resolution must be 100 x 100.");
            EXPECT_EQ(f.answers.Boxes()[0].title, "Velmora");
            EXPECT_EQ(f.answers.Boxes()[0].icon, QMessageBox::Warning);
            EXPECT_EQ(f.Sheet().focusWidget(), f.Edit(1030));
        }
        EXPECT_EQ(f.answers.Unexpected(), 0);
    }
}

TEST(AVSetting, TypingMoreThanTheScreenCutsTheNumber) {
    AVPage f;
    f.ToAVSettings();
    f.ChooseResolution("Custom...");
    struct Case {
        int edit;
        const char* typed;
        const char* left;
    };
    const Case cases[] = {{1030, "1300", "130"}, {1030, "1280", "1280"}, {1030, "999", "999"},
                          {1031, "1100", "110"}, {1031, "1024", "1024"}, {1030, "12800", "1280"}};
    for (const Case& c : cases) {
        QLineEdit* edit = f.Edit(c.edit);
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text().toStdString(), c.left) << c.typed;
        EXPECT_EQ(edit->cursorPosition(), edit->text().size()) << c.typed;
    }
    // Digits only.
    f.Edit(1030)->clear();
    QTest::keyClicks(f.Edit(1030), "6x4");
    EXPECT_EQ(f.Edit(1030)->text(), "64");
}

TEST(AVSetting, AStoredCustomSizeFillsTheEditsWithinTheScreen) {
    AVPage f;
    CRegSettings s;
    s.WriteNumber(kSectionAVSettings, "Resolution", 6);
    s.WriteNumber(kSectionAVSettings, "ResolutionWidth", 2000);
    s.WriteNumber(kSectionAVSettings, "ResolutionHeight", 600);
    f.ToAVSettings();
    // The screen size is selected; the edits wait, hidden, for "Custom...".
    EXPECT_EQ(f.List(1014)->currentIndex(), 5);
    EXPECT_FALSE(f.Shown(1030));
    EXPECT_EQ(f.Edit(1030)->text(), "1280");
    EXPECT_EQ(f.Edit(1031)->text(), "600");
    f.ChooseResolution("Custom...");
    EXPECT_TRUE(f.Shown(1030));
    ASSERT_TRUE(f.Next());
    EXPECT_EQ(f.Page().ResolutionWidth(), 1280);
    EXPECT_EQ(f.Page().ResolutionHeight(), 600);
}

TEST(AVSetting, StoredFormatAndCompressorAreFoundByTheirBeginning) {
    struct Case {
        const char* format;
        const char* compressor;
        const char* formatShown;
        int compressorShown;   // index in the compressor list, -2: the one named below
        const char* compressorName;
    };
    const Case cases[] = {
        {"avi", "motion jpeg", "AVI", -2, "Motion JPEG (MJPG)"},
        {"MPEG", "Nothing like it", "MPEG1", 0, nullptr},
        {"mpeg2", "ms-mpeg-4 video v2", "MPEG2", -2, "MS-MPEG-4 Video V2 (MP42)"},
        {"3g", "", "3G2", 1, nullptr},   // "" begins every entry: position 1 is found first
        {"3GP", "H.264", "3GP", -2, "H.264 / AVC Video, x264 (H264)"},
    };
    for (const Case& c : cases) {
        AVPage f;
        CRegSettings().WriteString(kSectionAVSettings, "OutputFormat", c.format);
        CRegSettings().WriteString(kSectionAVSettings, "VideoCompression", c.compressor);
        f.ToAVSettings();
        EXPECT_EQ(f.List(1020)->currentText().toStdString(), c.formatShown) << c.format;
        if (c.compressorShown == -2)
            EXPECT_EQ(f.List(1022)->currentText().toStdString(), c.compressorName) << c.compressor;
        else EXPECT_EQ(f.List(1022)->currentIndex(), c.compressorShown) << c.compressor;
    }
}

// A value edited outside its list selects the list's first entry, so Next still stores a frame
// rate of that format (never 0, which the recorder would replace by 5 without a word).
TEST(AVSetting, AStoredValueOutsideItsListSelectsTheFirstEntry) {
    AVPage f;
    CRegSettings().WriteString(kSectionAVSettings, "OutputFormat", "BETAMAX");
    CRegSettings().WriteNumber(kSectionAVSettings, "SoundDevice", 99);
    f.ToAVSettings();
    EXPECT_EQ(f.List(1020)->currentIndex(), 0);
    EXPECT_EQ(f.List(1020)->currentText().toStdString(), "AVI");
    ASSERT_TRUE(f.Next());
    EXPECT_EQ(f.Page().OutputFormat(), "AVI");
    EXPECT_EQ(f.Page().FrameRate(), 5);
}

TEST(AVSetting, NextNamesTheOutputFileAndTheCompressor) {
    struct Case {
        const char* format;
        const char* file;
        bool listed;   // the compressor chosen in the list is the one stored
    };
    const Case cases[] = {{"AVI", "Deck.final.avi", true},  {"MPEG2", "Deck.final.mpg", false},
                          {"MP4", "Deck.final.mp4", false}, {"3GP", "Deck.final.3gp", false},
                          {"WMV", "Deck.final.wmv", false}, {"ASF", "Deck.final.asf", false}};
    for (const Case& c : cases) {
        AVPage f;
        f.ToAVSettings();
        f.ChooseFormat(c.format);
        f.List(1022)->setCurrentIndex(f.List(1022)->findText("Motion JPEG (MJPG)"));
        ASSERT_TRUE(f.Next()) << c.format;
        EXPECT_EQ(f.Page().OutputFormat(), c.format);
        EXPECT_EQ(f.Page().OutputFileName(), (f.dir / c.file).string());
        EXPECT_EQ(f.Page().VideoCompression(), c.listed ? "Motion JPEG (MJPG)" : "Microsoft MPEG-4 Video Codec V1")
            << c.format;
    }
}

TEST(AVSetting, TheQualitySetsBitRateAndWaveFormatAndMpegKeepsTheBestFormat) {
    struct Case {
        const char* format;
        int quality;
        std::int32_t bitRate;
        const char* properties;
    };
    const Case cases[] = {{"MP4", 0, 32, "11.025 kHz, mono, 8-bit"},     {"MPEG2", 0, 32, "44.1 kHz, stereo, 16-bit"},
                          {"MPEG1", 1, 128, "44.1 kHz, stereo, 16-bit"}, {"AVI", 1, 128, "22.05 kHz, mono, 16-bit"},
                          {"WMV", 2, 256, "22.05 kHz, stereo, 16-bit"},  {"FLV", 3, 320, "44.1 kHz, stereo, 16-bit"},
                          {"MOV", -1, 128, "44.1 kHz, stereo, 16-bit"}};
    for (const Case& c : cases) {
        AVPage f;
        f.ToAVSettings();
        f.ChooseFormat(c.format);
        f.List(1062)->setCurrentIndex(c.quality);
        ASSERT_TRUE(f.Next());
        EXPECT_EQ(f.Page().BitRate(), c.bitRate) << c.format << " " << c.quality;
        EXPECT_EQ(f.Page().AudioProperties(), c.properties) << c.format << " " << c.quality;
    }
}

}   // namespace
