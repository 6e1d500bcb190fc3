// The container with a real slide show: LibreOffice plays decks built here, inside the container,
// on a private X display with openbox; the real recorder records when Play runs.

#include "app/RegisteredMessages.h"
#include "convert/WaitDlgHandle.h"
#include "platform/debug/DebugOutput.h"
#include "platform/office/OfficeAutomationServer.h"
#include "platform/office/OfficeProcesses.h"
#include "platform/window/Messages.h"
#include "platform/window/Windows.h"
#include "recorder/Recorder.h"
#include "recorder/RecordingState.h"
#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "settings/RegSettings.h"
#include "slideshow/ContainerGlobals.h"
#include "slideshow/ContainerToolBar.h"
#include "slideshow/PptContainerDlg.h"
#include "support/PrivateDisplay.h"
#include "support/TempDir.h"
#include "SlideShowTestSupport.h"
#include "XTestClient.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <memory>

namespace {

using namespace slideshowtest;
namespace fs = std::filesystem;

constexpr std::uint32_t kRed = 0xC00000, kGreen = 0x00A000, kBlue = 0x0000C0;
constexpr int kButtonHeight = 23;

testsupport::PrivateDisplay* g_display = nullptr;

bool NearColour(std::uint32_t actual, std::uint32_t expected) {
    for (int shift : {0, 8, 16}) {
        const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > 12) return false;
    }
    return true;
}

// The colour at a point of the capture rectangle, given as a fraction of its size.
bool CaptureShows(XTestClient& x, platform::HWND container, std::uint32_t colour) {
    platform::RECT r;
    if (!GetCaptureRect(container, r)) return false;
    for (auto [fx, fy] : {std::pair{0.5, 0.5}, {0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.9, 0.9}}) {
        std::uint32_t rgb = 0;
        const int px = r.left + static_cast<int>(fx * r.Width()), py = r.top + static_cast<int>(fy * r.Height());
        if (!x.ScreenPixel(px, py, rgb) || !NearColour(rgb, colour)) return false;
    }
    return true;
}

class ContainerShowTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        s_decks = new testsupport::TempDir;
        s_threeSlides = BuildSolidDeck(s_decks->Path(), "three.pptx", {kRed, kGreen, kBlue});
        s_twoSlides = BuildSolidDeck(s_decks->Path(), "two.pptx", {kRed, kGreen});
        s_timed = BuildSolidDeck(s_decks->Path(), "timed.pptx", {kRed, kGreen}, 1.0);
    }
    static void TearDownTestSuite() {
        delete s_decks;
        s_decks = nullptr;
    }

protected:
    void SetUp() override {
        ASSERT_FALSE(s_threeSlides.empty()) << "could not build the test decks";
        g_bSlideShowEnded.store(false);
        g_bRecorderErrorShown.store(false);
        g_hDlgPositionedEvent.Close();
        g_hSlideShowWnd.store(0);
        RecordingActive.store(0);
        RecordingPaused.store(0);
        CaptureFinished.store(0);
        CRegSettings settings;
        settings.WriteString(kSectionFileProperties, "AVIFileName", (m_dir / "talk.avi").string());
        settings.WriteString(kSectionAVSettings, "OutputFormat", "AVI");
        settings.WriteString(kSectionAVSettings, "OutputFileName", (m_dir / "out.avi").string());
        settings.WriteNumber(kSectionAVSettings, "FrameRate", 5);
        settings.WriteNumber(kSectionFinish, "RunVideo", 0);
    }
    void TearDown() override {
        // The capture thread of a test must not outlive it.
        EXPECT_TRUE(CRecorder::WaitForCaptureThreads(120000));
        EXPECT_TRUE(WaitFor([] { return OfficeProcessesOfThisTest().empty(); }, 60000)) << "an office was left running";
    }

    std::unique_ptr<CPptContainerDlg> Make(const fs::path& deck, int mode, int width, int height, bool recordAutomatically,
                                           float interval = 2.0f) {
        return std::make_unique<CPptContainerDlg>(deck.string(), mode, interval, width, height, recordAutomatically, nullptr);
    }
    // A script whose failure closes the dialog.
    static std::unique_ptr<ModalScript> ScriptFor(CPptContainerDlg& dialog) {
        return std::make_unique<ModalScript>([&dialog] { dialog.done(1); });
    }
    static bool Started(CPptContainerDlg& d) { return d.m_bStartedCompletely; }

    static testsupport::TempDir* s_decks;
    static fs::path s_threeSlides, s_twoSlides, s_timed;
    testsupport::TempDir m_dir;
    XTestClient x;
    MessageBoxWatcher watcher;
};

testsupport::TempDir* ContainerShowTest::s_decks = nullptr;
fs::path ContainerShowTest::s_threeSlides, ContainerShowTest::s_twoSlides, ContainerShowTest::s_timed;

TEST_F(ContainerShowTest, ShowFillsTheCaptureRectangleAtTheVideoSize) {
    auto dialog = Make(s_threeSlides, 3, 640, 480, false);
    platform::DebugCapture debug;
    platform::HWND show = 0;
    std::vector<int> offices;
    auto script = ScriptFor(*dialog);
    // Embedded, and the window manager has put the container where it was asked to be.
    auto settled = [&] {
        platform::RECT client;
        return Started(*dialog) && platform::GetClientRectOnScreen(dialog->Handle(), client) &&
               client.left == dialog->geometry().left() && client.top == dialog->geometry().top();
    };
    script->Then("show embedded", settled, [&] {
        platform::RECT client, capture;
        ASSERT_TRUE(platform::GetClientRectOnScreen(dialog->Handle(), client));
        EXPECT_EQ(client.Width(), 640);
        EXPECT_EQ(client.Height(), 480 + 2 * kButtonHeight);
        ASSERT_TRUE(GetCaptureRect(dialog->Handle(), capture));
        EXPECT_EQ(capture.left, client.left);
        EXPECT_EQ(capture.top, client.top);
        EXPECT_EQ(capture.Width(), 640);
        EXPECT_EQ(capture.Height(), 480);

        show = g_hSlideShowWnd.load();
        ASSERT_NE(show, 0u) << "the show window was not found by its title";
        EXPECT_EQ(x.Parent(show), dialog->Handle());
        EXPECT_EQ(x.WmName(show), "Velmora - SlideShow ActiveX");
        auto positioned = g_hDlgPositionedEvent.Get();
        ASSERT_TRUE(positioned);
        EXPECT_TRUE(positioned->IsSet());
        EXPECT_EQ(positioned->Name(), "PPT_DLG_POSITIONED");
        offices = OfficeProcessesOfThisTest();
        EXPECT_FALSE(offices.empty());
    })
        .Then("first slide's colour fills the capture area", [&] { return CaptureShows(x, dialog->Handle(), kRed); }, [&] {
            // The window manager offers no move or resize for the container (openbox keeps close and
            // minimise whatever the hints say; close counts as ESC).
            const auto actions = x.AtomNames(x.Property32(dialog->Handle(), "_NET_WM_ALLOWED_ACTIONS"));
            EXPECT_FALSE(actions.empty());
            for (const auto& a : actions) {
                EXPECT_NE(a, "_NET_WM_ACTION_MOVE");
                EXPECT_NE(a, "_NET_WM_ACTION_RESIZE");
            }
            if (const char* path = std::getenv("VELMORA_SLIDESHOW_SCREENSHOT")) g_display->Screenshot(path);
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
    for (int pid : offices) EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }, 60000)) << pid;
    if (HasFailure()) std::cerr << debug.Text();
}

TEST_F(ContainerShowTest, VideoLargerThanTheScreenShrinksAndHidesThePanelUntilStop) {
    const xcb_window_t panel = x.CreatePanel(0, 740, 1024, 28);
    ASSERT_TRUE(WaitFor([&] { return x.IsMapped(panel); }));
    auto dialog = Make(s_threeSlides, 3, 1280, 1024, false);
    bool panelHidden = false;
    auto script = ScriptFor(*dialog);
    script->Then("show embedded", [&] { return Started(*dialog); }, [&] {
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
    script->Then("show embedded", [&] { return Started(*dialog); }, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.get(), &escape);
    });
    script->Start();
    dialog->DoModal();
    EXPECT_TRUE(dialog->m_bStopped);
    EXPECT_TRUE(debug.Contains("CPptContainerDlg::OnCancel\n"));
}

TEST_F(ContainerShowTest, NextSlideWalksTheShowAndStopsOnTheEndScreen) {
    auto dialog = Make(s_twoSlides, 3, 640, 480, false);
    auto script = ScriptFor(*dialog);
    auto next = [&] { dialog->ToolBar()->ClickButton(resources::ID_BTN_NEXTSLIDE); };
    script->Then("show embedded", [&] { return Started(*dialog); }, next)
        .Then("second slide", [&] { return dialog->GetCurrentShowPosition() == 2 && CaptureShows(x, dialog->Handle(), kGreen); }, next)
        .Then("end screen", [&] { return dialog->GetCurrentShowPosition() == 3; }, [&] {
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
    script->Then("show embedded", [&] { return Started(*dialog); }, [&] {
        EXPECT_TRUE(dialog->m_bRecording);
        EXPECT_EQ(RecordingActive.load(), 1);
        EXPECT_EQ(dialog->windowTitle().toStdString(), resources::LoadString(125));
        EXPECT_FALSE(toolBar()->IsButtonEnabled(resources::ID_BTN_PLAY));
        EXPECT_TRUE(toolBar()->IsButtonEnabled(resources::ID_BTN_PAUSE));
        EXPECT_TRUE(toolBar()->IsButtonEnabled(resources::ID_BTN_STOP));
        EXPECT_EQ(dialog->m_nSlideCount, 3);
        toolBar()->ClickButton(resources::ID_BTN_PAUSE);
        EXPECT_EQ(RecordingPaused.load(), 1);
        EXPECT_EQ(dialog->windowTitle().toStdString(), resources::LoadString(126));
        EXPECT_TRUE(toolBar()->IsButtonEnabled(resources::ID_BTN_PLAY));
        EXPECT_FALSE(toolBar()->IsButtonEnabled(resources::ID_BTN_PAUSE));
        toolBar()->ClickButton(resources::ID_BTN_PLAY);
        EXPECT_EQ(RecordingPaused.load(), 0);
        EXPECT_EQ(dialog->windowTitle().toStdString(), resources::LoadString(125));
    })
        .Do("stop, twice", [&] {
            // Stop runs the progress dialog until the recorder has saved, then closes.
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
    EXPECT_EQ(g_hWaitDlg.load(), 0u);
    EXPECT_TRUE(watcher.Boxes().empty()) << (watcher.Boxes().empty() ? "" : watcher.Texts()[0]);
    ASSERT_TRUE(CRecorder::WaitForCaptureThreads(120000));
    const std::string saved = CRegSettings().ReadString(kSectionFileProperties, "AVIFileName", "");
    EXPECT_TRUE(fs::is_regular_file(saved)) << saved;
}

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
        script->Then("show embedded", [&] { return Started(*dialog); }, [&] {
            EXPECT_EQ(dialog->GetCurrentShowPosition(), 1);
            dialog->ToolBar()->ClickButton(resources::ID_BTN_PLAY);
        })
            // Once played it advances by itself; on a busy machine it may even reach the end
            // screen first, where the capture loop's end test stops it.
            .Then("the show advances by itself once played",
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

// The view's state as the engine reports it (1 running, 2 paused).
int ViewState(CPptContainerDlg& dialog) {
    ppt::CSlideShowView view(dialog.m_pptSlideShowWindow.get_View());
    return view.GetLongProperty(ppt::DISPID_SlideShowView_State);
}

TEST_F(ContainerShowTest, PlayAndPauseTouchTheShowOnlyInTimedModes) {
    struct Case {
        int mode;
        int afterStart, afterPlay, afterPause;
    };
    const int running = ppt::ppSlideShowRunning, paused = ppt::ppSlideShowPaused;
    for (const Case c : {Case{1, paused, running, paused}, Case{2, paused, running, paused}, Case{3, running, running, running}}) {
        SetUp();
        // Mode 2 gets a long interval: the show must not run away while we look.
        auto dialog = Make(s_threeSlides, c.mode, 640, 480, false, 30.0f);
        int afterStart = 0, afterPlay = 0, afterPause = 0;
        auto script = ScriptFor(*dialog);
        script->Then("show embedded", [&] { return Started(*dialog); }, [&] {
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
    script->Then("show embedded", [&] { return Started(*dialog); }, [&] { dialog->AdvanceSlideShow(); })
        .Then("second slide", [&] { return dialog->GetCurrentShowPosition() == 2; }, [&] { dialog->AdvanceSlideShow(); })
        .Then("end screen", [&] { return dialog->GetCurrentShowPosition() == 3; }, [&] {
            // Next in the engine on its end screen ends the show there; its end event stops us.
            dialog->AdvanceSlideShow();
        });
    script->Start();
    dialog->DoModal();
    EXPECT_TRUE(script->Finished());
    EXPECT_TRUE(g_bSlideShowEnded.load());
    EXPECT_TRUE(dialog->m_bStopped);
    EXPECT_TRUE(debug.Contains("CPptContainerDlg::OnSlideShowEnd\n"));
    EXPECT_FALSE(debug.Contains("Exception in DoCleanup()"));
}

TEST_F(ContainerShowTest, ForcedEndTouchesOnlyTheOfficeThisProgramStarted) {
    // An office of the user's own, running before the container opens.
    testsupport::TempDir profile;
    const UserOffice user = StartOffice(profile / "user");
    const int userOffice = user.office;
    ASSERT_GT(userOffice, 0);
    auto dialog = Make(s_threeSlides, 3, 640, 480, false);
    platform::DebugCapture debug;
    std::vector<pid_t> ours;
    auto script = ScriptFor(*dialog);
    script->Then("show embedded", [&] { return Started(*dialog); }, [&] {
        EXPECT_TRUE(dialog->m_bPPTAlreadyRunning);
        ours = platform::office::OurOfficeProcessIds();
        EXPECT_FALSE(ours.empty());
        EXPECT_EQ(std::count(ours.begin(), ours.end(), userOffice), 0);
        dialog->KillPowerPoint();
    })
        .Then("our office ended", [&] { return platform::office::OurOfficeProcessIds().empty(); },
              [&] {
                  EXPECT_TRUE(ProcessAlive(userOffice));
                  dialog->OnClickedBtnStop();
              });
    script->Start();
    dialog->DoModal();
    EXPECT_TRUE(script->Finished());
    for (pid_t pid : ours) EXPECT_FALSE(ProcessAlive(pid));
    EXPECT_TRUE(ProcessAlive(userOffice)) << "the user's office must survive";
    dialog.reset();
    EXPECT_TRUE(ProcessAlive(userOffice));
    StopOffice(user);
}

TEST_F(ContainerShowTest, ContinueAndLaunchErrorMessagesFromAnotherProcess) {
    auto dialog = Make(s_threeSlides, 3, 640, 480, false);
    platform::DebugCapture debug;
    xcb_window_t standIn = 0;
    auto script = ScriptFor(*dialog);
    script->Then("show embedded", [&] { return Started(*dialog); }, [&] {
        // Another program's show window, then its request to take it in.
        standIn = x.CreateColouredWindow("ScreenClass", kBlue, 320, 240);
        ASSERT_TRUE(WaitFor([&] { return platform::FindWindow("ScreenClass") == standIn; }));
        EXPECT_TRUE(PostFromAnotherProcess(dialog->Handle(), UWM_CONTINUESLIDESHOW));
    })
        .Then("the other window is embedded",
              [&] { return x.Parent(standIn) == dialog->Handle() && x.WmName(standIn) == "Velmora - SlideShow ActiveX"; },
              [&] {
                  platform::RECT r;
                  ASSERT_TRUE(platform::GetClientRectOnScreen(standIn, r));
                  EXPECT_EQ(r.Width(), 640);
                  EXPECT_EQ(r.Height(), 480);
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

}  // namespace

int main(int argc, char** argv) {
    PostFromHelperProcessIfAsked(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay display("1024x768x24");
    if (!display.Ok()) return 1;
    g_display = &display;
    testsupport::TempDir registryDir;
    setenv("VELMORA_REGISTRY", (registryDir / "registry.db").c_str(), 1);
    QApplication app(argc, argv);
    RegisterContainerClass();
    platform::office::RegisterOfficeAutomationServer();
    const int result = RUN_ALL_TESTS();
    g_display = nullptr;
    return result;
}
