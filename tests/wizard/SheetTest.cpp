// The sheet as a whole: caption, page kinds and header bands, the button set of each page, the
// Welcome and Finish pages, help by Help button and F1, and what Cancel and Finish store.

#include "WizardTestSupport.h"

#include "app/VelmoraApp.h"
#include "platform/help/HtmlHelp.h"
#include "resources/Resources.h"
#include "resources/WizardArt.h"
#include "settings/RegSettings.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

using namespace resources;
using wizardtest::Settle;
using wizardtest::SheetFixture;

namespace {

struct Buttons {
    bool back, next, finish;
};

Buttons Enabled(CWizardPropSheet& sheet) {
    Settle();
    auto on = [&](QWizard::WizardButton b) { return sheet.button(b)->isVisible() && sheet.button(b)->isEnabled(); };
    return {on(QWizard::BackButton), on(QWizard::NextButton), on(QWizard::FinishButton)};
}

TEST(Sheet, EveryStepIsTitledVelmoraAndAsksForItsButtonSet) {
    SheetFixture f;
    CWizardPropSheet& sheet = f.Sheet();
    struct Step {
        const char* name;
        int posted;
        Buttons shown;
        std::function<void()> reach;
    };
    const Step steps[] = {
        {"Welcome", PSWIZB_NEXT, {false, true, false}, [] {}},
        {"File Properties, no presentation", PSWIZB_BACK, {true, false, false}, [&] { f.Press(QWizard::NextButton); }},
        {"File Properties, presentation chosen",
         PSWIZB_BACK | PSWIZB_NEXT,
         {true, true, false},
         [&] { f.ChoosePresentation(f.deck); }},
        {"Audio and Video Settings",
         PSWIZB_BACK | PSWIZB_NEXT,
         {true, true, false},
         [&] { f.Press(QWizard::NextButton); }},
        {"Capture Mode", PSWIZB_BACK | PSWIZB_NEXT, {true, true, false}, [&] { f.Press(QWizard::NextButton); }},
        {"Finish", PSWIZB_BACK | PSWIZB_FINISH, {true, false, true}, [&] { f.Press(QWizard::NextButton); }},
        {"Capture Mode again", PSWIZB_BACK | PSWIZB_NEXT, {true, true, false}, [&] { f.Press(QWizard::BackButton); }},
        {"Audio and Video Settings again",
         PSWIZB_BACK | PSWIZB_NEXT,
         {true, true, false},
         [&] { f.Press(QWizard::BackButton); }},
        {"File Properties again: Next stays",
         PSWIZB_BACK | PSWIZB_NEXT,
         {true, true, false},
         [&] { f.Press(QWizard::BackButton); }},
    };
    for (const Step& step : steps) {
        step.reach();
        Settle();
        EXPECT_EQ(sheet.windowTitle().toStdString(), "Velmora") << step.name;
        EXPECT_EQ(sheet.WizardButtons(), step.posted) << step.name;
        const Buttons b = Enabled(sheet);
        EXPECT_EQ(b.back, step.shown.back) << step.name;
        EXPECT_EQ(b.next, step.shown.next) << step.name;
        EXPECT_EQ(b.finish, step.shown.finish) << step.name;
    }
    EXPECT_EQ(f.answers.Unexpected(), 0);
}

TEST(Sheet, ExteriorPagesCarryTheWatermarkAndInteriorPagesTheHeaderBand) {
    SheetFixture f;
    CWizardPropSheet& sheet = f.Sheet();
    struct Page {
        CDialogPage* page;
        PageKind kind;
        const char* title;
        const char* subtitle;
    };
    const Page pages[] = {
        {&sheet.WelcomePage(), PageKind::Exterior, "", ""},
        {&sheet.FilePropPage(), PageKind::Interior, "File Properties",
         "Select the input file and specify the location of the output file."},
        {&sheet.AVSettingPage(), PageKind::Interior, "Audio and Video Settings",
         "Configure the audio and video settings for the output file."},
        {&sheet.PPTSettingPage(), PageKind::Interior, "Capture Mode Settings",
         "Configure the way you want the slides to advance during the presentation capture process."},
        {&sheet.FinishPage(), PageKind::Exterior, "", ""},
    };
    for (const Page& p : pages) {
        EXPECT_EQ(p.page->Kind(), p.kind) << p.title;
        EXPECT_EQ(p.page->title().toStdString(), p.title);
        EXPECT_EQ(p.page->subTitle().toStdString(), p.subtitle);
        if (p.kind == PageKind::Interior) {
            EXPECT_EQ(p.page->pixmap(QWizard::LogoPixmap).size(), QSize(49, 49)) << p.title;
        } else {
            EXPECT_TRUE(p.page->pixmap(QWizard::LogoPixmap).isNull()) << "exterior pages have no header";
        }
    }
    // The Welcome page shows the watermark stretched over the whole page: its corners are the
    // bitmap's corners (band on the left, white text area on the right).
    const QImage shot = sheet.WelcomePage().grab().toImage();
    const QImage art = LoadBitmap(IDB_WATERMARK);
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
               std::abs(qBlue(a) - qBlue(b)) < 24;
    };
    EXPECT_TRUE(near(shot.pixel(1, 1), art.pixel(1, 1)));
    EXPECT_TRUE(near(shot.pixel(1, shot.height() - 2), art.pixel(1, art.height() - 2)));
    EXPECT_TRUE(near(shot.pixel(shot.width() - 2, shot.height() - 2), qRgb(255, 255, 255)));
}

TEST(Sheet, BitmapsAndIconsHaveTheirResourceSizes) {
    struct Art {
        QImage image;
        QSize size;
    };
    const Art art[] = {{LoadBitmap(IDB_WATERMARK), {533, 311}},
                       {LoadBitmap(IDB_HEADER), {49, 49}},
                       {LoadIcon(IDI_RESULT), {32, 32}},
                       {LoadIcon(IDI_CAPTURE_MODE), {32, 32}}};
    for (const Art& a : art) {
        EXPECT_EQ(a.image.size(), a.size);
        // Something is drawn: more than one colour.
        std::set<QRgb> colours;
        for (int y = 0; y < a.image.height(); y += 3)
            for (int x = 0; x < a.image.width(); x += 3) colours.insert(a.image.pixel(x, y));
        EXPECT_GT(colours.size(), 4u);
    }
    EXPECT_EQ(LoadBitmap(IDB_WATERMARK).format(), QImage::Format_RGB888);   // 24 bits per pixel
    EXPECT_EQ(LoadBitmap(IDB_HEADER).format(), QImage::Format_RGB888);
    EXPECT_TRUE(LoadBitmap(999).isNull());
}

TEST(Sheet, WelcomeAndFinishShowTheirTexts) {
    SheetFixture f;
    CWizardPropSheet& sheet = f.Sheet();
    CWelcomePage& welcome = sheet.WelcomePage();
    EXPECT_EQ(welcome.Item<QLabel>(1000)->text().toStdString(), "Welcome to Velmora Wizard");
    EXPECT_EQ(welcome.Item<QLabel>(1000)->font().family().toStdString(), "Verdana");
    EXPECT_EQ(welcome.Item<QLabel>(1000)->font().pointSize(), 12);
    EXPECT_TRUE(welcome.Item<QLabel>(1000)->font().bold());
    EXPECT_EQ(
        welcome.Item<QLabel>(1001)->text().toStdString(),
        "This wizard guides you through the process of converting a PowerPoint presentation into the video file.");
    EXPECT_EQ(welcome.Item<QLabel>(1002)->text().toStdString(),
              "Click Next to Continue or Cancel to exit this wizard.");
    EXPECT_EQ(welcome.Item<QLabel>(1003)->text().toStdString().rfind("Velmora, Version 3.5\n", 0), 0u);
    EXPECT_EQ(welcome.Item<QLabel>(1003)->font().weight(), QFont::Bold);

    f.ToFinish();
    CFinishPage& finish = sheet.FinishPage();
    EXPECT_EQ(finish.Item<QLabel>(1000)->text().toStdString(), "Velmora Wizard - Configuration Complete.");
    EXPECT_EQ(finish.Item<QLabel>(1001)->text().toStdString(),
              "You have finished configuring the settings for converting a PowerPoint presentation to a Video file.");
    EXPECT_FALSE(finish.GetDlgItem(1065)->isVisible());
    EXPECT_EQ(finish.GetDlgItem(1035)->toolTip().toStdString(),
              "Starts recording automatically as soon as you press finish button.");
}

TEST(Sheet, TheStartCheckBoxFollowsTheStoredValue) {
    struct Case {
        std::optional<std::int32_t> stored;
        bool checked;
    };
    const Case cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {7, true}, {-1, true}};
    for (const Case& c : cases) {
        SheetFixture f;
        if (c.stored) CRegSettings().WriteNumber(kSectionFinish, "RecordAutomatically", *c.stored);
        f.ToFinish();
        EXPECT_EQ(f.Sheet().FinishPage().Item<QCheckBox>(1035)->isChecked(), c.checked) << c.stored.value_or(-99);
    }
}

// The flow's own wizard: walks, then ends it as `end` says.
void RunFlow(SheetFixture& f, std::function<void(CWizardPropSheet&)> walk) {
    // The fixture's sheet stays closed; the application runs its own.
    f.Sheet().hide();
    CVelmoraApp app;
    QTimer::singleShot(0, [&] {
        auto* sheet = dynamic_cast<CWizardPropSheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        walk(*sheet);
    });
    app.RunWizardAndCapture();
}

TEST(Sheet, CancelOrClosingOnAnyPageStoresNothing) {
    for (int page = 0; page < 5; ++page) {
        for (bool close : {false, true}) {
            SheetFixture f;
            CWizardPropSheet sheet(102, nullptr, 0);
            QTimer::singleShot(0, [&] {
                for (int i = 0; i < page; ++i) {
                    if (i == 1) f.ChoosePresentation(f.deck);
                    sheet.button(QWizard::NextButton)->click();
                    Settle();
                }
                if (close) sheet.close();
                else sheet.button(QWizard::CancelButton)->click();
            });
            f.answers.FileDialog(f.deck);
            EXPECT_EQ(sheet.DoModal(), IDCANCEL) << page;
            EXPECT_TRUE(wizardtest::StoredValueOrder(f.hive.File().string()).empty()) << page << " close " << close;
        }
    }
}

TEST(Sheet, FinishEndsWith12325AndTheFlowStoresEveryValueInOrder) {
    SheetFixture f;
    CRegSettings().WriteNumber(kSectionFinish, "RecordAutomatically", 1);
    // Only what the flow writes from here on counts.
    const std::size_t before = wizardtest::StoredValueOrder(f.hive.File().string()).size();
    f.answers.FileDialog(f.deck);
    bool finished = false;
    CWizardPropSheet* flowSheet = nullptr;
    RunFlow(f, [&](CWizardPropSheet& sheet) {
        flowSheet = &sheet;
        for (int i = 0; i < 4; ++i) {
            if (i == 1) {
                sheet.FilePropPage().OnBnClickedBrowseFile();
                Settle();
            }
            sheet.button(QWizard::NextButton)->click();
            Settle();
        }
        // Back, unchecking, then Next again: the flag is taken at Finish only.
        sheet.FinishPage().Item<QCheckBox>(1035)->setChecked(false);
        sheet.button(QWizard::BackButton)->click();
        Settle();
        sheet.button(QWizard::NextButton)->click();
        Settle();
        sheet.FinishPage().Item<QCheckBox>(1035)->setChecked(true);
        finished = true;
        sheet.button(QWizard::FinishButton)->click();
    });
    ASSERT_TRUE(finished);
    auto order = wizardtest::StoredValueOrder(f.hive.File().string());
    order.erase(order.begin(), order.begin() + std::ptrdiff_t(before));
    // RecordAutomatically was there before: it keeps its place, so it is not in the new rows.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"File Properties", "PPTFileName"}, {"File Properties", "AVIFileName"}, {"AVSettings", "OutputFormat"},
        {"AVSettings", "OutputFileName"},   {"AVSettings", "FrameRate"},        {"AVSettings", "VideoCompression"},
        {"AVSettings", "Resolution"},       {"AVSettings", "ResolutionWidth"},  {"AVSettings", "ResolutionHeight"},
        {"AVSettings", "CaptureSound"},     {"AVSettings", "SoundDevice"},      {"AVSettings", "AudioProperties"},
        {"AVSettings", "RecordFrom"},       {"AVSettings", "BitRate"},          {"PPTSettings", "SlideShowCaptureMode"},
        {"PPTSettings", "TimeinSec"},       {"PPTSettings", "MouseCapture"}};
    EXPECT_EQ(order, expected);
    CRegSettings s;
    EXPECT_EQ(s.ReadString(kSectionFileProperties, "PPTFileName", ""), f.deck);
    EXPECT_EQ(s.ReadString(kSectionFileProperties, "AVIFileName", ""), (f.dir / "Deck.final.avi").string());
    EXPECT_EQ(s.ReadNumber(kSectionAVSettings, "Resolution", -1), 5);
    EXPECT_EQ(s.ReadNumber(kSectionAVSettings, "ResolutionWidth", -1), 1280);
    EXPECT_EQ(s.ReadNumber(kSectionAVSettings, "ResolutionHeight", -1), 1024);
    EXPECT_EQ(s.ReadNumber(kSectionFinish, "RecordAutomatically", -1), 1);
}

TEST(Sheet, TheFinishValueIsWrittenLastWhenItIsNew) {
    SheetFixture f;
    f.ToFinish();
    ASSERT_TRUE(f.Sheet().validateCurrentPage());
    CWizardPropSheet& sheet = f.Sheet();
    sheet.FilePropPage().SaveSettings();
    sheet.AVSettingPage().SaveSettings();
    sheet.PPTSettingPage().SaveSettings();
    sheet.FinishPage().SaveSettings();
    const auto order = wizardtest::StoredValueOrder(f.hive.File().string());
    ASSERT_EQ(order.size(), 18u);
    EXPECT_EQ(order.front(), std::make_pair(std::string("File Properties"), std::string("PPTFileName")));
    EXPECT_EQ(order.back(), std::make_pair(std::string("Finish"), std::string("RecordAutomatically")));
}

// Help: each page's topic by the Help button and by F1; F1 outside the pages: Welcome.
TEST(Sheet, HelpAndF1OpenThePagesTopics) {
    SheetFixture f;
    CWizardPropSheet& sheet = f.Sheet();
    struct Topic {
        const char* path;
        const char* title;
    };
    const Topic topics[] = {{"/Using_Velmora/Screen_1__Welcome_Screen.htm", "Step 1: Welcome"},
                            {"/Using_Velmora/Screen_2__.htm", "Step 2: File Properties"},
                            {"/Using_Velmora/Screen_3_.htm", "Step 3: Audio and Video Settings"},
                            {"/Using_Velmora/Screen_4_.htm", "Step 4: Capture Mode"},
                            {"/Using_Velmora/Screen_5_.htm", "Step 5: Finish"}};
    for (int i = 0; i < 5; ++i) {
        if (i == 2) f.ChoosePresentation(f.deck);
        if (i > 0) f.Press(QWizard::NextButton);
        ASSERT_EQ(f.CurrentIndex(), i);
        // Another topic first, so that each way is seen to change it.
        platform::help::HtmlHelp(&sheet, HelpFileTopic("::/Using_Velmora/Screen_5_.htm"), 0, 0);
        f.Press(QWizard::HelpButton);
        EXPECT_EQ(platform::help::HelpWindowTopic(), topics[i].path) << "Help on page " << i;
        EXPECT_EQ(platform::help::HelpWindowTitle(), topics[i].title);

        platform::help::HtmlHelp(&sheet, HelpFileTopic("::/Using_Velmora/Screen_5_.htm"), 0, 0);
        QKeyEvent onPage(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(sheet.currentPage(), &onPage);
        EXPECT_EQ(platform::help::HelpWindowTopic(), topics[i].path) << "F1 on page " << i;

        platform::help::HtmlHelp(&sheet, HelpFileTopic("::/Using_Velmora/Screen_5_.htm"), 0, 0);
        QKeyEvent onSheet(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(sheet.button(QWizard::CancelButton), &onSheet);
        EXPECT_EQ(platform::help::HelpWindowTopic(), topics[0].path) << "F1 outside the pages on page " << i;
    }
    if (QWidget* help = platform::help::HelpWindow()) help->close();
}

}   // namespace
