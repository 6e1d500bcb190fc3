// The main flow inside one process (no X server): the wizard's pages, what they store after
// Finish, the values handed to the container, Cancel storing nothing, and the answer to a
// second start. The settings go to a real registry file in a temporary folder.

#include "app/ContainerStandIn.h"
#include "app/VelmoraApp.h"
#include "common/RegisteredMessages.h"
#include "platform/window/Messages.h"
#include "settings/RegSettings.h"
#include "support/TempDir.h"
#include "wizard/WizardPropSheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using platform::HWND;
using platform::LRESULT;

namespace {

constexpr const char* kAbsent = "<absent>";

QSize Screen() { return QGuiApplication::primaryScreen()->geometry().size(); }
constexpr std::int32_t kAbsentNumber = -424242;

class AppFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELMORA_REGISTRY", (dir / "registry.db").c_str(), 1);
        deck = (dir / "Quarterly Review.pptx").string();
        std::ofstream(deck) << "not really a deck";
    }
    void TearDown() override { unsetenv("VELMORA_REGISTRY"); }

    std::string Text(const char* section, const char* value) {
        return CRegSettings().ReadString(section, value, kAbsent);
    }
    std::int32_t Number(const char* section, const char* value) {
        return CRegSettings().ReadNumber(section, value, kAbsentNumber);
    }

    // Runs the sheet modally; step runs inside its modal loop.
    int RunSheet(CWizardPropSheet& sheet, std::function<void()> step) {
        QTimer::singleShot(0, &sheet, std::move(step));
        return sheet.DoModal();
    }

    // Walks the whole wizard with the presentation chosen, then presses Finish.
    static void WalkToFinish(CWizardPropSheet& sheet, const std::string& presentation) {
        sheet.next();   // Welcome
        sheet.FilePropPage().SetPresentation(presentation);
        sheet.next();   // File Properties
        sheet.next();   // Audio and Video Settings
        sheet.next();   // Capture Mode
        sheet.button(QWizard::FinishButton)->click();
    }

    testsupport::TempDir dir;
    std::string deck;
};

TEST_F(AppFlowTest, TheSheetIsTitledAndHoldsTheFivePagesInOrder) {
    CWizardPropSheet sheet(102, nullptr, 0);
    EXPECT_EQ(sheet.windowTitle().toStdString(), "Velmora");
    const QList<int> ids = sheet.pageIds();
    ASSERT_EQ(ids.size(), 5);
    EXPECT_EQ(sheet.page(ids[0]), &sheet.WelcomePage());
    EXPECT_EQ(sheet.page(ids[1]), &sheet.FilePropPage());
    EXPECT_EQ(sheet.page(ids[2]), &sheet.AVSettingPage());
    EXPECT_EQ(sheet.page(ids[3]), &sheet.PPTSettingPage());
    EXPECT_EQ(sheet.page(ids[4]), &sheet.FinishPage());
}

TEST_F(AppFlowTest, NextNeedsAPresentation) {
    CWizardPropSheet sheet(102, nullptr, 0);
    bool completeBefore = true, completeAfter = false;
    RunSheet(sheet, [&] {
        sheet.next();
        completeBefore = sheet.FilePropPage().isComplete();
        sheet.FilePropPage().SetPresentation(deck);
        completeAfter = sheet.FilePropPage().isComplete();
        sheet.reject();
    });
    EXPECT_FALSE(completeBefore);
    EXPECT_TRUE(completeAfter);
}

TEST_F(AppFlowTest, FinishSavesEveryPageAndHandsTheValuesToTheContainer) {
    {
        CRegSettings settings;
        settings.WriteNumber(kSectionPPTSettings, "SlideShowCaptureMode", 2);
        settings.WriteNumber(kSectionPPTSettings, "TimeinSec", 29);
        settings.WriteNumber(kSectionPPTSettings, "MouseCapture", 5);
        settings.WriteNumber(kSectionAVSettings, "ResolutionWidth", 640);
        settings.WriteNumber(kSectionAVSettings, "ResolutionHeight", 480);
        settings.WriteNumber(kSectionFinish, "RecordAutomatically", 7);
    }
    CWizardPropSheet sheet(102, nullptr, 0);
    ASSERT_EQ(RunSheet(sheet, [&] { WalkToFinish(sheet, deck); }), ID_WIZFINISH);
    // Nothing is stored before the application asks the pages to save.
    EXPECT_EQ(Text(kSectionFileProperties, "PPTFileName"), kAbsent);

    sheet.FilePropPage().SaveSettings();
    sheet.AVSettingPage().SaveSettings();
    sheet.PPTSettingPage().SaveSettings();
    sheet.FinishPage().SaveSettings();

    const std::string folder = dir.Path().string();
    EXPECT_EQ(Text(kSectionFileProperties, "PPTFileName"), deck);
    EXPECT_EQ(Text(kSectionFileProperties, "AVIFileName"), folder + "/Quarterly Review.avi");
    EXPECT_EQ(Text(kSectionAVSettings, "OutputFormat"), "AVI");
    EXPECT_EQ(Text(kSectionAVSettings, "OutputFileName"), folder + "/Quarterly Review.avi");
    EXPECT_EQ(Number(kSectionAVSettings, "FrameRate"), 5);
    // That compressor is not installed here: the first one listed.
    EXPECT_EQ(Text(kSectionAVSettings, "VideoCompression"), "MPEG-4 Part 2 Video (FMP4)");
    // The page offers the screen size, whatever was stored.
    EXPECT_EQ(Number(kSectionAVSettings, "ResolutionWidth"), Screen().width());
    EXPECT_EQ(Number(kSectionAVSettings, "ResolutionHeight"), Screen().height());
    EXPECT_EQ(Number(kSectionAVSettings, "CaptureSound"), 0);
    EXPECT_EQ(Text(kSectionAVSettings, "AudioProperties"), "44.1 kHz, stereo, 16-bit");
    EXPECT_EQ(Number(kSectionAVSettings, "BitRate"), 320);   // "Best"
    EXPECT_EQ(Number(kSectionPPTSettings, "SlideShowCaptureMode"), 2);
    EXPECT_EQ(Number(kSectionPPTSettings, "TimeinSec"), 29);
    EXPECT_EQ(Number(kSectionPPTSettings, "MouseCapture"), 1);
    EXPECT_EQ(Number(kSectionFinish, "RecordAutomatically"), 1);

    const ContainerArguments arguments = TakeContainerArguments(sheet);
    EXPECT_EQ(arguments.presentationFile, deck);
    EXPECT_EQ(arguments.captureMode, 2);
    EXPECT_EQ(arguments.slideInterval, 30.0f);   // position 29
    EXPECT_EQ(arguments.videoWidth, Screen().width());
    EXPECT_EQ(arguments.videoHeight, Screen().height());
    EXPECT_TRUE(arguments.recordAutomatically);
}

TEST_F(AppFlowTest, TheFlowSavesBeforeItRunsTheContainerWithThePagesValues) {
    CRegSettings().WriteNumber(kSectionPPTSettings, "TimeinSec", 4);
    containerstandin::g_runs.clear();
    std::int32_t storedWhenTheContainerRan = kAbsentNumber;
    containerstandin::g_onRun = [&] { storedWhenTheContainerRan = Number(kSectionFinish, "RecordAutomatically"); };
    CVelmoraApp app;
    QTimer::singleShot(0, [&] {
        auto* sheet = dynamic_cast<CWizardPropSheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        WalkToFinish(*sheet, deck);
    });
    app.RunWizardAndCapture();
    containerstandin::g_onRun = nullptr;
    ASSERT_EQ(containerstandin::g_runs.size(), 1u);
    const ContainerArguments& run = containerstandin::g_runs[0];
    EXPECT_EQ(run.presentationFile, deck);
    EXPECT_EQ(run.slideInterval, 5.0f);
    EXPECT_EQ(run.videoWidth, Screen().width());
    EXPECT_EQ(run.videoHeight, Screen().height());
    EXPECT_FALSE(run.recordAutomatically);
    // The last page's value was in the store before the container opened.
    EXPECT_EQ(storedWhenTheContainerRan, 0);
}

TEST_F(AppFlowTest, DefaultsGiveTheFirstIntervalAndNoAutomaticStart) {
    CWizardPropSheet sheet(102, nullptr, 0);
    ASSERT_EQ(RunSheet(sheet, [&] { WalkToFinish(sheet, deck); }), ID_WIZFINISH);
    const ContainerArguments arguments = TakeContainerArguments(sheet);
    EXPECT_EQ(arguments.captureMode, 1);
    EXPECT_EQ(arguments.slideInterval, 1.0f);   // position 0
    EXPECT_EQ(arguments.videoWidth, Screen().width());
    EXPECT_EQ(arguments.videoHeight, Screen().height());
    EXPECT_FALSE(arguments.recordAutomatically);
}

TEST_F(AppFlowTest, CaptureModeValuesOtherThanOneAndTwoMeanByHand) {
    CRegSettings().WriteNumber(kSectionPPTSettings, "SlideShowCaptureMode", 9);
    CRegSettings().WriteNumber(kSectionPPTSettings, "TimeinSec", 31);   // outside the list
    CWizardPropSheet sheet(102, nullptr, 0);
    ASSERT_EQ(RunSheet(sheet, [&] { WalkToFinish(sheet, deck); }), ID_WIZFINISH);
    EXPECT_EQ(sheet.PPTSettingPage().SlideShowCaptureMode(), 3);
    EXPECT_EQ(sheet.PPTSettingPage().TimeinSec(), 0);
}

TEST_F(AppFlowTest, CancelOnAnyPageStoresNothing) {
    CRegSettings().WriteNumber(kSectionPPTSettings, "TimeinSec", 7);
    for (int page = 0; page < 5; ++page) {
        CVelmoraApp app;
        // The flow's own wizard: walk to the page, then cancel it.
        QTimer::singleShot(0, [&] {
            auto* sheet = dynamic_cast<CWizardPropSheet*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            for (int i = 0; i < page; ++i) {
                if (i == 1) sheet->FilePropPage().SetPresentation(deck);
                sheet->next();
            }
            sheet->reject();
        });
        containerstandin::g_runs.clear();
        app.RunWizardAndCapture();
        EXPECT_TRUE(containerstandin::g_runs.empty()) << page;
        EXPECT_EQ(Text(kSectionFileProperties, "PPTFileName"), kAbsent) << page;
        EXPECT_EQ(Text(kSectionAVSettings, "OutputFormat"), kAbsent) << page;
        EXPECT_EQ(Number(kSectionPPTSettings, "TimeinSec"), 7) << page;
        EXPECT_EQ(Number(kSectionFinish, "RecordAutomatically"), kAbsentNumber) << page;
    }
}

// "velmora talk.pptx": the wizard starts as always, and File Properties already holds the deck
// with its folder as the output folder; Finish takes them as if they had been browsed for.
TEST_F(AppFlowTest, APresentationFromTheCommandLineIsChosenOnFileProperties) {
    containerstandin::g_runs.clear();
    std::string shownDeck, shownFolder;
    bool startedOnWelcome = false;
    bool nextEnabled = false;
    CVelmoraApp app;
    QTimer::singleShot(0, [&] {
        auto* sheet = dynamic_cast<CWizardPropSheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        startedOnWelcome = sheet->currentPage() == &sheet->WelcomePage();
        sheet->next();   // Welcome
        shownDeck = sheet->FilePropPage().Item<QLineEdit>(1004)->text().toStdString();
        shownFolder = sheet->FilePropPage().Item<QLineEdit>(1005)->text().toStdString();
        QCoreApplication::processEvents();   // the page's buttons are applied once queued events ran
        nextEnabled = sheet->button(QWizard::NextButton)->isEnabled();
        sheet->next();   // File Properties
        sheet->next();   // Audio and Video Settings
        sheet->next();   // Capture Mode
        sheet->button(QWizard::FinishButton)->click();
    });
    app.RunWizardAndCapture(deck);
    EXPECT_TRUE(startedOnWelcome);
    EXPECT_EQ(shownDeck, deck);
    EXPECT_EQ(shownFolder, dir.Path().string());
    EXPECT_TRUE(nextEnabled);
    ASSERT_EQ(containerstandin::g_runs.size(), 1u);
    EXPECT_EQ(containerstandin::g_runs[0].presentationFile, deck);
    EXPECT_EQ(Text(kSectionFileProperties, "PPTFileName"), deck);
    EXPECT_EQ(Text(kSectionFileProperties, "AVIFileName"), dir.Path().string() + "/Quarterly Review.avi");
}

// A window that answers the running-instance question with some other value.
class OtherAnswer : public platform::MessageTarget {
public:
    explicit OtherAnswer(QWidget* w) : MessageTarget(w) {}

protected:
    bool OnRegisteredMessage(unsigned int, platform::WPARAM, platform::LPARAM, LRESULT& result) override {
        result = 7;
        return true;
    }
};

TEST_F(AppFlowTest, TheOpenWizardAnswersTheRunningInstanceQuestionAndStopsWhenClosed) {
    CWizardPropSheet sheet(102, nullptr, 0);
    LRESULT answer = 0;
    HWND open = 0, found = 0;
    bool goOn = false;
    RunSheet(sheet, [&] {
        open = sheet.winId();
        answer = platform::SendMessage(open, UWM_ONE_INSTANCE, 0, 0);
        goOn = CVelmoraApp::FindRunningInstanceProc(open, reinterpret_cast<platform::LPARAM>(&found));
        sheet.reject();
    });
    EXPECT_EQ(answer, static_cast<LRESULT>(UWM_ONE_INSTANCE));
    EXPECT_FALSE(goOn);
    EXPECT_EQ(found, open);
    EXPECT_EQ(platform::SendMessage(open, UWM_ONE_INSTANCE, 0, 0), 0);

    QWidget other;
    OtherAnswer otherAnswer(&other);
    HWND slot = 0;
    EXPECT_TRUE(CVelmoraApp::FindRunningInstanceProc(otherAnswer.Handle(), reinterpret_cast<platform::LPARAM>(&slot)));
    EXPECT_EQ(slot, 0u);
}

}   // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
