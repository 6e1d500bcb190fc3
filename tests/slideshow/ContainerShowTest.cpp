// The container with a real slide show: size and place, what the capture area shows, keys,
// Next slide, recording automatically, Stop acting once.

#include "ContainerShowFixture.h"

#include "common/ContainerGlobals.h"
#include "common/RecordingState.h"
#include "common/RegisteredMessages.h"
#include "platform/debug/DebugOutput.h"
#include "platform/window/Messages.h"
#include "platform/window/Windows.h"
#include "recorder/Recorder.h"
#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "settings/RegSettings.h"
#include "slideshow/ContainerToolBar.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <cstdlib>
#include <iostream>

namespace {

using namespace slideshowtest;
namespace fs = std::filesystem;

TEST_F(ContainerShowTest, ShowFillsTheCaptureRectangleAtTheVideoSize) {
    auto dialog = Make(s_threeSlides, 3, 640, 480, false);
    platform::DebugCapture debug;
    platform::HWND show = 0;
    std::vector<int> offices;
    auto script = ScriptFor(*dialog);
    script
        ->Then(
            "show embedded", [&] { return Settled(*dialog); },
            [&] {
                platform::RECT client, capture;
                ASSERT_TRUE(platform::GetClientRectOnScreen(dialog->Handle(), client));
                EXPECT_EQ(client.Width(), 640);
                EXPECT_EQ(client.Height(), 480 + 2 * kButtonHeight);
                ASSERT_TRUE(GetCaptureRect(dialog->Handle(), capture));
                EXPECT_EQ(capture.left, client.left);
                EXPECT_EQ(capture.top, client.top);
                EXPECT_EQ(capture.Width(), 640);
                EXPECT_EQ(capture.Height(), 480);

                show = g_recording.g_hSlideShowWnd.load();
                ASSERT_NE(show, 0u) << "the show window was not found by its title";
                EXPECT_EQ(x.Parent(show), dialog->Handle());
                EXPECT_EQ(x.WmName(show), "Velmora - SlideShow ActiveX");
                auto positioned = g_recording.g_hDlgPositionedEvent.Get();
                ASSERT_TRUE(positioned);
                EXPECT_TRUE(positioned->IsSet());
                EXPECT_EQ(positioned->Name(), "PPT_DLG_POSITIONED");
                offices = OfficeProcessesOfThisTest();
                EXPECT_FALSE(offices.empty());
            })
        .Then(
            "first slide's colour fills the capture area", [&] { return CaptureShows(x, dialog->Handle(), kRed); },
            [&] {
                // The window manager offers no move or resize for the container (openbox keeps close and
                // minimise whatever the hints say; close counts as ESC).
                const auto actions = x.AtomNames(x.Property32(dialog->Handle(), "_NET_WM_ALLOWED_ACTIONS"));
                EXPECT_FALSE(actions.empty());
                for (const auto& a : actions) {
                    EXPECT_NE(a, "_NET_WM_ACTION_MOVE");
                    EXPECT_NE(a, "_NET_WM_ACTION_RESIZE");
                }
                if (const char* path = std::getenv("VELMORA_SLIDESHOW_SCREENSHOT")) TestDisplay()->Screenshot(path);
            })
        .Do("Enter: stop before Play", [&] {
            // The Stop button stays disabled until Play; Enter runs the Stop command.
            EXPECT_FALSE(dialog->ToolBar()->IsButtonEnabled(resources::ID_BTN_STOP));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog.get(), &enter);
        });
    script->Start();
    dialog->DoModal();
    EXPECT_TRUE(script->Finished());
    EXPECT_TRUE(debug.Contains("CPptContainerDlg::OnOK\n"));

    // Stop before Play: no progress dialog, clean-up done, closed.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(debug.Contains("CWaitDlg::OnInitDialog()- Dialog handle valid"));
    EXPECT_FALSE(debug.Contains("Wait dialog ended\n"));
    EXPECT_FALSE(debug.Contains("You haven't started the server yet."));
    EXPECT_TRUE(watcher.Boxes().empty());
    EXPECT_NE(x.Parent(show), dialog->Handle()) << "the show window must leave the container before it goes";
    for (int pid : offices) EXPECT_TRUE(WaitFor([&] { return !ProcessRuns(pid); }, std::chrono::seconds(60))) << pid;
    if (HasFailure()) std::cerr << debug.Text();
}

TEST_F(ContainerShowTest, VideoLargerThanTheScreenShrinksAndHidesThePanelUntilStop) {
    const xcb_window_t panel = x.CreatePanel(0, 740, 1024, 28);
    ASSERT_TRUE(WaitFor([&] { return x.IsMapped(panel); }));
    auto dialog = Make(s_threeSlides, 3, 1280, 1024, false);
    bool panelHidden = false;
    auto script = ScriptFor(*dialog);
    script
        ->Then(
            "show embedded", [&] { return Settled(*dialog); },
            [&] {
                panelHidden = !x.IsMapped(panel);
                const QRect frame = dialog->frameGeometry();
                EXPECT_EQ(frame.width(), 1024);
                EXPECT_EQ(frame.height(), 768);
                const QRect client = dialog->geometry();
                EXPECT_EQ(dialog->m_nVideoWidth, client.width());
                EXPECT_EQ(dialog->m_nVideoHeight, client.height() - 2 * kButtonHeight);
                EXPECT_LT(dialog->m_nVideoWidth, 1280);
                EXPECT_LT(dialog->m_nVideoHeight, 1024);
                platform::RECT capture;
                ASSERT_TRUE(GetCaptureRect(dialog->Handle(), capture));
                EXPECT_EQ(capture.Width(), dialog->m_nVideoWidth);
                EXPECT_EQ(capture.Height(), dialog->m_nVideoHeight);
            })
        .Do("stop", [&] { dialog->OnClickedBtnStop(); });
    script->Start();
    dialog->DoModal();
    EXPECT_TRUE(panelHidden);
    EXPECT_TRUE(WaitFor([&] { return x.IsMapped(panel); })) << "Stop shows the taskbar again";
    x.Destroy(panel);
}

TEST_F(ContainerShowTest, EscapeOnceStartedStopsAndCloses) {
    auto dialog = Make(s_threeSlides, 3, 640, 480, false);
    platform::DebugCapture debug;
    auto script = ScriptFor(*dialog);
    script->Then(
        "show embedded", [&] { return Started(*dialog); },
        [&] {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog.get(), &escape);
        });
    script->Start();
    dialog->DoModal();
    EXPECT_TRUE(dialog->m_bStopped);
    EXPECT_TRUE(debug.Contains("CPptContainerDlg::OnCancel\n"));
    if (HasFailure()) std::cerr << debug.Text();
}

TEST_F(ContainerShowTest, NextSlideWalksTheShowAndStopsOnTheEndScreen) {
    auto dialog = Make(s_twoSlides, 3, 640, 480, false);
    auto script = ScriptFor(*dialog);
    auto next = [&] { dialog->ToolBar()->ClickButton(resources::ID_BTN_NEXTSLIDE); };
    script
        ->Then(
            "show embedded", [&] { return Started(*dialog); }, next)
        .Then(
            "second slide",
            [&] { return dialog->GetCurrentShowPosition() == 2 && CaptureShows(x, dialog->Handle(), kGreen); }, next)
        .Then(
            "end screen", [&] { return dialog->GetCurrentShowPosition() == 3; },
            [&] {
                EXPECT_FALSE(dialog->m_bStopped);
                next();
            });
    script->Start();
    dialog->DoModal();
    EXPECT_TRUE(script->Finished());
    EXPECT_TRUE(dialog->m_bStopped);
    EXPECT_FALSE(dialog->ToolBar()->IsButtonEnabled(resources::ID_BTN_NEXTSLIDE));
}

TEST_F(ContainerShowTest, RecordAutomaticallyPlaysAfterTheFirstPaintAndStopActsOnce) {
    auto dialog = Make(s_threeSlides, 3, 640, 480, true);
    platform::DebugCapture debug;
    auto script = ScriptFor(*dialog);
    auto toolBar = [&] { return dialog->ToolBar(); };
    script
        ->Then(
            "show embedded", [&] { return Started(*dialog); },
            [&] {
                EXPECT_TRUE(dialog->m_bRecording);
                EXPECT_TRUE(g_recording.RecordingActive.load());
                EXPECT_EQ(dialog->windowTitle().toStdString(), resources::LoadString(125));
                EXPECT_FALSE(toolBar()->IsButtonEnabled(resources::ID_BTN_PLAY));
                EXPECT_TRUE(toolBar()->IsButtonEnabled(resources::ID_BTN_PAUSE));
                EXPECT_TRUE(toolBar()->IsButtonEnabled(resources::ID_BTN_STOP));
                EXPECT_EQ(dialog->m_nSlideCount, 3);
                toolBar()->ClickButton(resources::ID_BTN_PAUSE);
                EXPECT_TRUE(g_recording.RecordingPaused.load());
                EXPECT_EQ(dialog->windowTitle().toStdString(), resources::LoadString(126));
                EXPECT_TRUE(toolBar()->IsButtonEnabled(resources::ID_BTN_PLAY));
                EXPECT_FALSE(toolBar()->IsButtonEnabled(resources::ID_BTN_PAUSE));
                toolBar()->ClickButton(resources::ID_BTN_PLAY);
                EXPECT_FALSE(g_recording.RecordingPaused.load());
                EXPECT_EQ(dialog->windowTitle().toStdString(), resources::LoadString(125));
            })
        .Do("stop, twice", [&] {
            // Stop runs the progress dialog: the recorder saves, the dialog moves the recording
            // to the output name and shows it, Finish (the finisher) closes it.
            toolBar()->ClickButton(resources::ID_BTN_STOP);
            // A late end of the show: Stop has run already and does nothing more.
            platform::SendMessage(dialog->Handle(), UWM_SLIDESHOWEND, 0, 0);
            dialog->OnClickedBtnStop();
        });
    script->Start();
    dialog->DoModal();
    EXPECT_TRUE(script->Finished());
    EXPECT_EQ(debug.Count("Wait dialog ended\n"), 1);
    EXPECT_EQ(debug.Count("CWaitDlg::OnInitDialog()- Dialog handle valid"), 1);
    EXPECT_EQ(g_recording.g_hWaitDlg.load(), 0u);
    EXPECT_TRUE(watcher.Boxes().empty()) << (watcher.Boxes().empty() ? "" : watcher.Texts()[0]);
    ASSERT_TRUE(CRecorder::WaitForCaptureThreads(120000));
    const std::string saved = CRegSettings().ReadString(kSectionAVSettings, "OutputFileName", "");
    EXPECT_EQ(saved, (m_dir / "out.avi").string());
    EXPECT_TRUE(fs::is_regular_file(saved)) << saved;
    EXPECT_EQ(finisher.Shown(), std::vector<std::string>{saved});
    if (HasFailure()) std::cerr << debug.Text();
}

}   // namespace

int main(int argc, char** argv) { return slideshowtest::RunContainerShowTests(argc, argv); }
