// The progress dialog stand-in: published handle, the close paths, keys that do nothing; and the
// step that opens the finished output.

#include "common/ContainerGlobals.h"
#include "common/RecordingState.h"
#include "common/RegisteredMessages.h"
#include "common/WaitDlgHandle.h"
#include "convert/RunOutputVideo.h"
#include "convert/WaitDlg.h"
#include "platform/debug/DebugOutput.h"
#include "platform/window/Messages.h"
#include "settings/RegSettings.h"
#include "support/PrivateDisplay.h"
#include "support/XSession.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

namespace {

constexpr int IDOK = 1;

bool Eventually(const std::function<bool()>& condition, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Runs a step inside the dialog's modal loop; a failing script closes the dialog so the test
// never hangs.
void InModalLoop(CWaitDlg& dialog, std::function<void()> step) {
    QTimer::singleShot(0, &dialog, std::move(step));
    QTimer::singleShot(60000, &dialog, [&dialog] {
        ADD_FAILURE() << "the progress dialog did not close";
        dialog.OnDialogEnd(0, 0);
    });
}

class WaitDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        CaptureFinished.store(0);
        g_bRecorderErrorShown.store(false);
        g_hWaitDlg.store(0);
    }
    void TearDown() override { CaptureFinished.store(0); }
};

TEST_F(WaitDlgTest, PublishesItsHandleWhileOpenAndClosesOnTheEndOfCapture) {
    CWaitDlg dialog(nullptr);
    platform::HWND published = 0;
    std::atomic<platform::LRESULT> fromWorker{-1};
    std::thread worker;
    InModalLoop(dialog, [&] {
        published = g_hWaitDlg.load();
        // The capture thread sends and waits, as at its end; the modal loop handles it.
        worker = std::thread([&] { fromWorker = platform::SendMessage(published, UWM_DIALOGEND, 0, 0); });
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    worker.join();
    EXPECT_EQ(published, dialog.Handle());
    EXPECT_NE(published, 0u);
    EXPECT_EQ(fromWorker, 1);
    EXPECT_EQ(g_hWaitDlg.load(), 0u);
}

TEST_F(WaitDlgTest, EndOfCaptureActsOnlyOnce) {
    CWaitDlg dialog(nullptr);
    platform::LRESULT first = -1, second = -1;
    InModalLoop(dialog, [&] {
        first = platform::SendMessage(dialog.Handle(), UWM_DIALOGEND, 0, 0);
        second = platform::SendMessage(dialog.Handle(), UWM_DIALOGEND, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(WaitDlgTest, ForwardedRecorderErrorClosesIt) {
    CWaitDlg dialog(nullptr);
    platform::LRESULT result = -1;
    InModalLoop(dialog, [&] { result = platform::SendMessage(dialog.Handle(), UWM_RECORDER_ERROR, platform::WPARAM(-2), 0); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(g_hWaitDlg.load(), 0u);
}

TEST_F(WaitDlgTest, CaptureAlreadyFinishedEndsItAtOnce) {
    CaptureFinished.store(1);
    platform::DebugCapture debug;
    CWaitDlg dialog(nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(debug.Contains("CWaitDlg::OnInitDialog()-Ending dialog\n"));
    EXPECT_EQ(g_hWaitDlg.load(), 0u);
}

TEST_F(WaitDlgTest, CaptureEndingBeforeTheHandleWasSeenStillEndsIt) {
    CWaitDlg dialog(nullptr);
    // The thread ended without reaching us: only CaptureFinished tells.
    InModalLoop(dialog, [] { CaptureFinished.store(1); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.m_bDialogEndHandled);
}

TEST_F(WaitDlgTest, EnterEscapeAndCloseDoNothing) {
    CWaitDlg dialog(nullptr);
    bool stillOpen = false;
    InModalLoop(dialog, [&] {
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&dialog, &press);
        }
        dialog.close();
        stillOpen = dialog.isVisible() && g_hWaitDlg.load() == dialog.Handle();
        dialog.OnDialogEnd(0, 0);
    });
    dialog.DoModal();
    EXPECT_TRUE(stillOpen);
}

// ---- RunOutputVideo ---------------------------------------------------------------------------

class RunOutputVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELMORA_REGISTRY", (m_dir / "registry.db").c_str(), 1);
        m_savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        g_bRecorderErrorShown.store(false);
        m_output = m_dir / "talk.avi";
        std::ofstream(m_output) << "video";
        CRegSettings().WriteString(kSectionAVSettings, "OutputFileName", m_output.string());
        // A stand-in opener that notes what it was asked to open.
        std::filesystem::create_directory(m_dir / "bin");
        const auto opener = m_dir / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (m_dir / "opened.txt").string() << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        setenv("PATH", m_savedPath.c_str(), 1);
        g_bRecorderErrorShown.store(false);
    }
public:
    void UseOpener() { setenv("PATH", ((m_dir / "bin").string() + ":" + m_savedPath).c_str(), 1); }
    // No opener at all: an attempt to open shows in the debug output at once.
    void UseNoOpener() { setenv("PATH", (m_dir / "empty").c_str(), 1); }
    std::string Opened() {
        std::ifstream in(m_dir / "opened.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_output;
    std::string m_savedPath;
};

TEST_F(RunOutputVideoTest, OpensTheOutputWithTheDesktop) {
    UseOpener();
    RunOutputVideo();
    EXPECT_TRUE(Eventually([&] { return !Opened().empty(); }));
    EXPECT_EQ(Opened(), m_output.string() + "\n");
}

TEST_F(RunOutputVideoTest, PathWithShellCharactersIsOneArgument) {
    UseOpener();
    m_output = m_dir / "my talk; $(touch pwned) 'x'.avi";
    std::ofstream(m_output) << "video";
    CRegSettings().WriteString(kSectionAVSettings, "OutputFileName", m_output.string());
    RunOutputVideo();
    EXPECT_TRUE(Eventually([&] { return !Opened().empty(); }));
    EXPECT_EQ(Opened(), m_output.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(RunOutputVideoTest, AttemptsShowWhenNoOpenerExists) {
    UseNoOpener();
    platform::DebugCapture debug;
    RunOutputVideo();
    EXPECT_TRUE(debug.Contains("RunOutputVideo : Unable to start xdg-open"));
}

TEST_F(RunOutputVideoTest, OpensNothing) {
    struct Case {
        const char* name;
        std::function<void(RunOutputVideoTest&)> arrange;
    };
    const Case cases[] = {
        {"RunVideo 0", [](RunOutputVideoTest&) { CRegSettings().WriteNumber(kSectionFinish, "RunVideo", 0); }},
        {"recorder error shown", [](RunOutputVideoTest&) { g_bRecorderErrorShown.store(true); }},
        {"output missing", [](RunOutputVideoTest& t) { std::filesystem::remove(t.m_output); }},
        {"no output name", [](RunOutputVideoTest&) { CRegSettings().WriteString(kSectionAVSettings, "OutputFileName", ""); }},
    };
    UseNoOpener();
    for (const Case& c : cases) {
        SetUp();
        UseNoOpener();
        c.arrange(*this);
        platform::DebugCapture debug;
        RunOutputVideo();
        EXPECT_FALSE(debug.Contains("RunOutputVideo : Unable to start xdg-open")) << c.name;
        g_bRecorderErrorShown.store(false);
        CRegSettings().WriteNumber(kSectionFinish, "RunVideo", 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay display("1024x768x24");
    if (!display.Ok() || !testsupport::XSession().WaitForWindowManager()) return 1;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
