// The container with a real slide show and its engine: the capture modes, the show's end inside
// the engine, the forced end that spares the user's office, messages from other processes.

#include "ContainerShowFixture.h"

#include "common/RecordingState.h"
#include "common/RegisteredMessages.h"
#include "platform/debug/DebugOutput.h"
#include "platform/office/OfficeProcesses.h"
#include "platform/window/Windows.h"
#include "recorder/Recorder.h"
#include "resources/Resources.h"
#include "slideshow/ContainerToolBar.h"
#include "slideshow/ShowWindowSize.h"

#include <algorithm>
#include <iostream>

namespace {

using namespace slideshowtest;
namespace fs = std::filesystem;

TEST_F(ContainerShowTest, TimedModesWaitPausedForPlay) {
    struct Case {
        int mode;
        fs::path* deck;
    };
    // Mode 1 plays the deck's own timings; mode 2 gives every slide the interval (1 s here).
    for (const Case c : {Case{1, &s_timed}, Case{2, &s_twoSlides}}) {
        SetUp();
        auto dialog = Make(*c.deck, c.mode, 640, 480, false, 1.0f);
        auto script = ScriptFor(*dialog);
        int furthest = 0;
        script
            ->Then(
                "show embedded", [&] { return Started(*dialog); },
                [&] {
                    EXPECT_EQ(dialog->GetCurrentShowPosition(), 1);
                    dialog->ToolBar()->ClickButton(resources::ID_BTN_PLAY);
                })
            // Once played it advances by itself; on a busy machine it may even reach the end
            // screen first, where the capture loop's end test stops it.
            .Then(
                "the show advances by itself once played",
                [&] {
                    // Stopped without us: the end test found the show past its last slide.
                    if (dialog->m_bStopped) furthest = 3;
                    else furthest = std::max(furthest, dialog->GetCurrentShowPosition());
                    return furthest >= 2;
                },
                [&] {
                    if (!dialog->m_bStopped) dialog->ToolBar()->ClickButton(resources::ID_BTN_STOP);
                });
        script->Start();
        dialog->DoModal();
        EXPECT_TRUE(script->Finished()) << "mode " << c.mode;
        EXPECT_GE(furthest, 2) << "mode " << c.mode;
        EXPECT_TRUE(CRecorder::WaitForCaptureThreads(120000));
    }
}

TEST_F(ContainerShowTest, PlayAndPauseTouchTheShowOnlyInTimedModes) {
    struct Case {
        int mode;
        int afterStart, afterPlay, afterPause;
    };
    const int running = ppt::ppSlideShowRunning, paused = ppt::ppSlideShowPaused;
    for (const Case c :
         {Case{1, paused, running, paused}, Case{2, paused, running, paused}, Case{3, running, running, running}}) {
        SetUp();
        // Mode 2 gets a long interval: the show must not run away while we look.
        auto dialog = Make(s_threeSlides, c.mode, 640, 480, false, 30.0f);
        int afterStart = 0, afterPlay = 0, afterPause = 0;
        auto script = ScriptFor(*dialog);
        script->Then(
            "show embedded", [&] { return Started(*dialog); },
            [&] {
                afterStart = ViewState(*dialog);
                dialog->ToolBar()->ClickButton(resources::ID_BTN_PLAY);
                afterPlay = ViewState(*dialog);
                dialog->ToolBar()->ClickButton(resources::ID_BTN_PAUSE);
                afterPause = ViewState(*dialog);
                dialog->ToolBar()->ClickButton(resources::ID_BTN_STOP);
            });
        script->Start();
        dialog->DoModal();
        EXPECT_TRUE(script->Finished());
        EXPECT_EQ(afterStart, c.afterStart) << "mode " << c.mode;
        EXPECT_EQ(afterPlay, c.afterPlay) << "mode " << c.mode;
        EXPECT_EQ(afterPause, c.afterPause) << "mode " << c.mode;
        EXPECT_TRUE(CRecorder::WaitForCaptureThreads(120000));
    }
}

TEST_F(ContainerShowTest, ShowEndedByTheEngineStopsTheContainer) {
    auto dialog = Make(s_twoSlides, 3, 640, 480, false);
    platform::DebugCapture debug;
    auto script = ScriptFor(*dialog);
    script
        ->Then(
            "show embedded", [&] { return Started(*dialog); }, [&] { dialog->AdvanceSlideShow(); })
        .Then(
            "second slide", [&] { return dialog->GetCurrentShowPosition() == 2; }, [&] { dialog->AdvanceSlideShow(); })
        .Then(
            "end screen", [&] { return dialog->GetCurrentShowPosition() == 3; },
            [&] {
                // Next in the engine on its end screen ends the show there; its end event stops us.
                dialog->AdvanceSlideShow();
            });
    script->Start();
    dialog->DoModal();
    EXPECT_TRUE(script->Finished());
    EXPECT_TRUE(g_recording.g_bSlideShowEnded.load());
    EXPECT_TRUE(dialog->m_bStopped);
    EXPECT_TRUE(debug.Contains("CPptContainerDlg::OnSlideShowEnd\n"));
    EXPECT_FALSE(debug.Contains("Exception in DoCleanup()"));
    if (HasFailure()) std::cerr << debug.Text();
}

TEST_F(ContainerShowTest, ForcedEndTouchesOnlyTheOfficeThisProgramStarted) {
    // An office of the user's own, running before the container opens.
    testsupport::TempDir profile;
    UserOffice user(profile / "user");
    const int userOffice = user.Pid();
    ASSERT_GT(userOffice, 0);
    auto dialog = Make(s_threeSlides, 3, 640, 480, false);
    platform::DebugCapture debug;
    std::vector<pid_t> ours;
    auto script = ScriptFor(*dialog);
    script
        ->Then(
            "show embedded", [&] { return Started(*dialog); },
            [&] {
                EXPECT_TRUE(dialog->m_bPPTAlreadyRunning);
                ours = platform::office::OurOfficeProcessIds();
                EXPECT_FALSE(ours.empty());
                EXPECT_EQ(std::count(ours.begin(), ours.end(), userOffice), 0);
                dialog->KillPowerPoint();
            })
        // With its office gone the container hears the show end and stops by itself, perhaps
        // before this step comes; Stop here when it has not.
        .Then(
            "our office ended", [&] { return dialog->m_bStopped || platform::office::OurOfficeProcessIds().empty(); },
            [&] {
                EXPECT_TRUE(ProcessRuns(userOffice));
                if (!dialog->m_bStopped) dialog->OnClickedBtnStop();
            });
    script->Start();
    dialog->DoModal();
    script.reset();   // no step may run on a dialog that has gone
    EXPECT_TRUE(dialog->m_bStopped);
    for (pid_t pid : ours) EXPECT_TRUE(WaitFor([&] { return !ProcessRuns(pid); }, std::chrono::seconds(30))) << pid;
    EXPECT_TRUE(ProcessRuns(userOffice)) << "the user's office must survive";
    dialog.reset();
    EXPECT_TRUE(ProcessRuns(userOffice));
    user.Stop();
    if (HasFailure()) std::cerr << debug.Text();
}

TEST_F(ContainerShowTest, WithTheUsersOfficeRunningOursStillEndsAtStop) {
    testsupport::TempDir profile;
    UserOffice user(profile / "user");
    ASSERT_GT(user.Pid(), 0);
    auto dialog = Make(s_threeSlides, 3, 640, 480, false);
    std::vector<pid_t> ours;
    auto script = ScriptFor(*dialog);
    script->Then(
        "show embedded", [&] { return Started(*dialog); },
        [&] {
            EXPECT_TRUE(dialog->m_bPPTAlreadyRunning);
            ours = platform::office::OurOfficeProcessIds();
            dialog->OnClickedBtnStop();
        });
    script->Start();
    dialog->DoModal();
    EXPECT_TRUE(script->Finished());
    EXPECT_FALSE(ours.empty());
    // Quit is left out for an engine the user runs, yet ours goes with its last object.
    for (pid_t pid : ours) EXPECT_TRUE(WaitFor([&] { return !ProcessRuns(pid); }, std::chrono::seconds(60))) << pid;
    EXPECT_TRUE(ProcessRuns(user.Pid()));
    user.Stop();
}

TEST_F(ContainerShowTest, ContinueAndLaunchErrorMessagesFromAnotherProcess) {
    auto dialog = Make(s_threeSlides, 3, 640, 480, false);
    platform::DebugCapture debug;
    xcb_window_t standIn = 0;
    auto script = ScriptFor(*dialog);
    script
        ->Then(
            "show embedded", [&] { return Started(*dialog); },
            [&] {
                // Another program's show window, then its request to take it in.
                standIn = x.CreateColouredWindow("ScreenClass", kBlue, 320, 240);
                ASSERT_TRUE(WaitFor([&] { return platform::FindWindow("ScreenClass") == standIn; }));
                EXPECT_TRUE(PostFromAnotherProcess(dialog->Handle(), UWM_CONTINUESLIDESHOW));
            })
        .Then(
            "the other window is embedded",
            [&] { return x.Parent(standIn) == dialog->Handle() && x.WmName(standIn) == "Velmora - SlideShow ActiveX"; },
            [&] {
                // Placed at the video's corner, a few pixels larger than the video (the
                // engine leaves its last rows and columns unpainted).
                platform::RECT r, capture;
                ASSERT_TRUE(platform::GetClientRectOnScreen(standIn, r));
                ASSERT_TRUE(GetCaptureRect(dialog->Handle(), capture));
                const ShowWindowSize show = ShowWindowSizeFor(640, 480);
                EXPECT_EQ(r.left, capture.left);
                EXPECT_EQ(r.top, capture.top);
                EXPECT_EQ(r.Width(), show.width);
                EXPECT_EQ(r.Height(), show.height);
                EXPECT_GT(show.width, 640);
                EXPECT_GT(show.height, 480);
                EXPECT_TRUE(PostFromAnotherProcess(dialog->Handle(), UWM_SLIDESHOWLAUNCHERROR));
            });
    script->Start();
    dialog->DoModal();
    EXPECT_TRUE(script->Finished());
    EXPECT_TRUE(dialog->m_bStopped);
    ASSERT_NE(standIn, 0u);
    EXPECT_TRUE(x.Exists(standIn));
    EXPECT_EQ(x.Parent(standIn), x.Root()) << "handed back to the root window";
    x.Destroy(standIn);
    if (HasFailure()) std::cerr << debug.Text();
}

}   // namespace

int main(int argc, char** argv) { return slideshowtest::RunContainerShowTests(argc, argv); }
