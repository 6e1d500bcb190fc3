// The container's window without a running show: window class, frame hints, initialisation,
// sizing, the toolbar, and the registered-message handlers that need no show.

#include "ContainerShowFixture.h"

#include "common/ContainerGlobals.h"
#include "common/RegisteredMessages.h"
#include "common/RecordingState.h"
#include "convert/WaitDlg.h"
#include "platform/debug/DebugOutput.h"
#include "platform/window/Messages.h"
#include "resources/Resources.h"
#include "slideshow/ContainerToolBar.h"
#include "slideshow/ContainerWindowClass.h"
#include "slideshow/PptContainerDlg.h"
#include "support/PrivateDisplay.h"
#include "support/TempDir.h"
#include "SlideShowTestSupport.h"
#include "support/XSession.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace slideshowtest;

constexpr int kButtonHeight = 23;   // 16-pixel images plus the 7-pixel border

std::unique_ptr<CPptContainerDlg> MakeContainer(int mode = 3, int width = 640, int height = 480) {
    return std::make_unique<CPptContainerDlg>("/nonexistent/talk.pptx", mode, 2.0f, width, height, false, nullptr);
}

class ContainerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterContainerClass();
        g_recording.Reset();
    }
    void TearDown() override { g_recording.Reset(); }
};

// Must run before any test registers the class (registration lasts for the process).
TEST(ContainerWindowClassTest, RefusesToRunBeforeItsClassIsRegistered) {
    if (RegisteredContainerClass()) GTEST_SKIP() << "the class was registered by an earlier test";
    platform::DebugCapture debug;
    auto dialog = MakeContainer();
    EXPECT_EQ(dialog->DoModal(), -1);
    EXPECT_TRUE(debug.Contains("window class PPTContainerDlgClass is not registered"));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ContainerWindowTest, RegistrationRecordsTheClass) {
    const ContainerWindowClass* windowClass = RegisteredContainerClass();
    ASSERT_NE(windowClass, nullptr);
    EXPECT_EQ(windowClass->name, "PPTContainerDlgClass");
    EXPECT_EQ(windowClass->cursor, Qt::ArrowCursor);
    EXPECT_EQ(windowClass->background, QPalette::Button);
    RegisterContainerClass();   // a second registration changes nothing
    EXPECT_EQ(RegisteredContainerClass(), windowClass);
}

TEST_F(ContainerWindowTest, WindowCarriesTheClassAndAFrameThatCannotMoveOrClose) {
    auto dialog = MakeContainer();
    testsupport::XSession x;
    ASSERT_TRUE(x.Ok());
    EXPECT_EQ(x.WmClass(dialog->Handle()), "PPTContainerDlgClass/PPTContainerDlgClass");
    const auto hints = x.Property32(dialog->Handle(), "_MOTIF_WM_HINTS");
    ASSERT_EQ(hints.size(), 5u);
    EXPECT_TRUE(hints[0] & 1u) << "functions given";
    EXPECT_EQ(hints[1], 0u) << "no move, resize, minimise, maximise or close";
    EXPECT_EQ(dialog->windowTitle(), "Press ESC key to finish.");
}

TEST_F(ContainerWindowTest, InitialisationSizesPublishesAndSetsTheButtons) {
    struct Case {
        int mode;
        bool nextEnabled;
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, true}}) {
        platform::DebugCapture debug;
        auto dialog = MakeContainer(c.mode);
        ASSERT_TRUE(dialog->OnInitDialog());
        CContainerToolBar* toolBar = dialog->ToolBar();
        ASSERT_NE(toolBar, nullptr);
        EXPECT_EQ(toolBar->ButtonSize(), QSize(kButtonHeight, kButtonHeight));
        EXPECT_TRUE(toolBar->IsButtonEnabled(resources::ID_BTN_PLAY));
        EXPECT_FALSE(toolBar->IsButtonEnabled(resources::ID_BTN_PAUSE));
        EXPECT_FALSE(toolBar->IsButtonEnabled(resources::ID_BTN_STOP));
        EXPECT_EQ(toolBar->IsButtonEnabled(resources::ID_BTN_NEXTSLIDE), c.nextEnabled) << "mode " << c.mode;

        EXPECT_EQ(g_recording.g_hContainerWnd.load(), dialog->Handle());
        ASSERT_NE(g_recording.g_pContainerToolBar.load(), nullptr);
        EXPECT_EQ(g_recording.g_pContainerToolBar.load()->ButtonHeight(), kButtonHeight);

        // Unmapped, the window has no frame yet: the client is the video plus the strip.
        EXPECT_EQ(dialog->size(), QSize(640, 480 + 2 * kButtonHeight));
        const int left = (1024 - 640) / 2, top = (768 - 526) / 2;
        char expected[128];
        std::snprintf(expected, sizeof expected, "Dialog Window Coordinates -- L:%d, T:%d, R:%d, B:%d\n", left, top,
                      left + 640, top + 526);
        EXPECT_TRUE(debug.Contains(expected)) << debug.Text();

        // The toolbar sits centred in the strip: x = w/2 - tw/2, y = h - int(1.5 * th).
        const QSize tb = toolBar->MaximumLayoutSize();
        EXPECT_EQ(tb.height(), kButtonHeight);
        EXPECT_EQ(toolBar->geometry(),
                  QRect(640 / 2 - tb.width() / 2, 526 - int(1.5 * kButtonHeight), tb.width(), tb.height()));
    }
    EXPECT_EQ(g_recording.g_hContainerWnd.load(), 0u) << "the destroyed container withdrew its handle";
    EXPECT_EQ(g_recording.g_pContainerToolBar.load(), nullptr);
}

TEST_F(ContainerWindowTest, AnswersTheSingleInstanceHandshake) {
    auto dialog = MakeContainer();
    EXPECT_EQ(platform::SendMessage(dialog->Handle(), UWM_ONE_INSTANCE, 0, 0),
              static_cast<platform::LRESULT>(UWM_ONE_INSTANCE));
}

TEST_F(ContainerWindowTest, EachRecorderErrorShowsItsText) {
    struct Case {
        int code;
        const char* text;
    };
    const char* unexpected = "An unexpected error occured while recording.\n Please try Again.";
    const Case cases[] = {
        {-1, "Unable to create output video file."},
        {-2, "Unable to record the video."},
        {-3, "Unable to record the video."},
        {-4, "Unable to record the video."},
        {-5, unexpected},
        {-6, "Unable to save video file. Please try Again."},
        {-7, "Unable to save video file. Please try Again."},
        {-8, "Unable to save video file. Please try Again."},
        {-9, "There was an error while generating the output file.\n Unable to merge video and audio stream."},
        {-10, "Unable to save video file. Please try Again."},
        {-11, unexpected},
        {0, unexpected},
        {7, unexpected},
    };
    auto dialog = MakeContainer();
    for (const Case& c : cases) {
        g_recording.g_bRecorderErrorShown.store(false);
        MessageBoxWatcher watcher;
        const platform::LRESULT result =
            platform::SendMessage(dialog->Handle(), UWM_RECORDER_ERROR, static_cast<platform::WPARAM>(c.code), 0);
        EXPECT_EQ(result, 1);
        ASSERT_EQ(watcher.Boxes().size(), 1u) << c.code;
        EXPECT_EQ(watcher.Boxes()[0].text.toStdString(), c.text) << c.code;
        EXPECT_EQ(watcher.Boxes()[0].title, "Velmora");
        EXPECT_TRUE(watcher.Boxes()[0].warning);
        EXPECT_TRUE(g_recording.g_bRecorderErrorShown.load());
    }
}

TEST_F(ContainerWindowTest, RecorderErrorIsForwardedToTheProgressDialog) {
    auto dialog = MakeContainer();
    CWaitDlg waitDialog(nullptr);
    MessageBoxWatcher watcher;
    std::atomic<platform::LRESULT> result{-1};
    std::thread worker;
    // The capture thread sends the error and waits while the progress dialog's loop runs.
    QTimer::singleShot(0, &waitDialog, [&] {
        worker = std::thread([&] {
            result =
                platform::SendMessage(dialog->Handle(), UWM_RECORDER_ERROR, platform::WPARAM(std::intptr_t(-6)), 0);
        });
    });
    QTimer::singleShot(60000, &waitDialog, [&] { waitDialog.OnDialogEnd(0, 0); });
    EXPECT_EQ(waitDialog.DoModal(), 1);
    worker.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(watcher.Texts(), std::vector<std::string>{"Unable to save video file. Please try Again."});
    EXPECT_FALSE(waitDialog.isVisible());
    EXPECT_EQ(g_recording.g_hWaitDlg.load(), 0u);
}

TEST_F(ContainerWindowTest, ShowTaskbarMessageHidesAndShowsThePanels) {
    testsupport::XSession x;
    const xcb_window_t panel = x.CreatePanel(0, 740, 1024, 28);
    ASSERT_TRUE(WaitFor([&] { return x.IsMapped(panel); }));
    {
        auto dialog = MakeContainer();
        platform::SendMessage(dialog->Handle(), UWM_SHOWTASKBAR, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return !x.IsMapped(panel); }));
        platform::SendMessage(dialog->Handle(), UWM_SHOWTASKBAR, 5, 0);
        EXPECT_TRUE(WaitFor([&] { return x.IsMapped(panel); }));
        platform::SendMessage(dialog->Handle(), UWM_SHOWTASKBAR, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return !x.IsMapped(panel); }));
    }
    // The container's end shows what it hid.
    EXPECT_TRUE(WaitFor([&] { return x.IsMapped(panel); }));
    x.Destroy(panel);
}

TEST_F(ContainerWindowTest, BeforeTheShowHasStartedEndMessagesAndKeysDoNothing) {
    auto dialog = MakeContainer();
    ASSERT_TRUE(dialog->OnInitDialog());
    platform::DebugCapture debug;
    EXPECT_EQ(platform::SendMessage(dialog->Handle(), UWM_SLIDESHOWEND, 0, 0), 1);
    EXPECT_EQ(platform::SendMessage(dialog->Handle(), UWM_IS_SLIDESHOW_ENDED, 0, 0), 1);
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_F1}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.get(), &press);
    }
    EXPECT_FALSE(dialog->m_bStopped);
    EXPECT_FALSE(debug.Contains("CPptContainerDlg::OnSlideShowEnd\n"));
    EXPECT_TRUE(debug.Contains("CPptContainerDlg::OnCancel --- Before if----\n"));
    EXPECT_FALSE(debug.Contains("CPptContainerDlg::OnCancel\n"));
    EXPECT_FALSE(debug.Contains("CPptContainerDlg::OnOK\n"));
}

TEST_F(ContainerWindowTest, DestructionWritesItsText) {
    platform::DebugCapture debug;
    MakeContainer().reset();
    EXPECT_TRUE(debug.Contains("CPptContainerDlg::~CPptContainerDlg\n"));
}

}   // namespace

int main(int argc, char** argv) { return slideshowtest::RunContainerTests(argc, argv, false); }
