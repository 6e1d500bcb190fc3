// The progress dialog: its states from saving to finished, the AVI move, the conversion by the
// real ffmpeg with its progress, the end of capture in every order, the keys that do nothing,
// Open Folder and Finish; and the step that opens the finished output.
// With VELMORA_SCREENSHOT_DIR set, each state is also photographed from the screen.

#include "MediaProbe.h"
#include "TestRecording.h"

#include "common/RecordingNotices.h"
#include "common/RegisteredMessages.h"
#include "controls/BusyProgressCtrl.h"
#include "convert/ConversionProgress.h"
#include "convert/RunOutputVideo.h"
#include "convert/WaitDlg.h"
#include "platform/debug/DebugOutput.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"
#include "platform/window/Messages.h"
#include "common/RecordingState.h"
#include "resources/DialogTemplates.h"
#include "resources/Resources.h"
#include "resources/WizardArt.h"
#include "settings/RegSettings.h"
#include "common/ContainerGlobals.h"
#include "support/FileContents.h"
#include "support/PrivateDisplay.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/Wait.h"
#include "support/XSession.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
constexpr int IDOK = 1;

bool Eventually(const std::function<bool()>& condition, int seconds = 60) {
    return testsupport::WaitFor(condition, std::chrono::seconds(seconds));
}

// Runs a script inside the dialog's modal loop; whatever the script leaves open is closed, and
// a script that never returns cannot hang the test.
void InModalLoop(CWaitDlg& dialog, std::function<void()> script) {
    QTimer::singleShot(0, &dialog, [&dialog, script = std::move(script)] {
        script();
        if (!dialog.HasEnded()) dialog.OnClickedButtonFinish();
    });
}

std::string Shown(const QLabel* label) { return label->text().remove(QChar(0x200B)).toStdString(); }

// A photograph of the whole screen for the notes, when asked for.
void Screenshot(CWaitDlg& dialog, const std::string& name) {
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!folder) return;
    Eventually([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }, 10);
    dialog.repaint();
    // Two rounds of the event loop after the last change, so the bars have painted too.
    for (int i = 0; i < 2; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Some tests take PATH away: ImageMagick is looked for where Debian puts it too.
    const auto import = platform::FindProgram("import", {"/usr/bin"});
    if (import) testsupport::Run({import->string(), "-window", "root", (fs::path(folder) / (name + ".png")).string()});
}

class WaitDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELMORA_REGISTRY", (m_dir / "registry.db").c_str(), 1);
        m_savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        g_recording.Reset();
        fs::create_directory(m_dir / "Temp");
        fs::create_directory(m_dir / "Out");
    }
    void TearDown() override {
        g_recording.Reset();
        setenv("PATH", m_savedPath.c_str(), 1);
    }

    // A saved recording and the settings the wizard and the save leave behind.
    std::string Arrange(const std::string& format, const std::string& outputName, bool record = true) {
        const std::string recording = (m_dir / "Temp" / "talk.avi").string();
        if (record) {
            std::string error;
            converttest::RecordingSpec launch;
            EXPECT_TRUE(converttest::MakeRecording(launch, recording, &error)) << error;
        }
        CRegSettings s;
        s.WriteString(kSectionFileProperties, "AVIFileName", recording);
        s.WriteString(kSectionAVSettings, "OutputFormat", format);
        s.WriteString(kSectionAVSettings, "OutputFileName", (m_dir / "Out" / outputName).string());
        s.WriteNumber(kSectionAVSettings, "FrameRate", 25);
        return recording;
    }
    std::string OutputFileName() { return CRegSettings().ReadString(kSectionAVSettings, "OutputFileName", ""); }

    void ExpectSaving(CWaitDlg& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Velmora - Conversion in progress...");
        EXPECT_TRUE(d.m_ctrlCompressingText->isVisible());
        EXPECT_TRUE(d.m_ctrlCompressingText->isEnabled());
        EXPECT_TRUE(d.m_ctrlMergeBar->isVisible());
        EXPECT_TRUE(d.m_ctrlConversionBar->isVisible());
        EXPECT_TRUE(d.m_ctrlConvertingText->isVisible());
        EXPECT_FALSE(d.m_ctrlConvertingText->isEnabled());
        EXPECT_TRUE(d.m_ctrlWhileText->isVisible());
        EXPECT_FALSE(d.m_ctrlWhileText->isEnabled());
        for (QWidget* w : std::initializer_list<QWidget*>{d.m_ctrlFinishedText, d.m_ctrlOutputText, d.m_ctrlOpenFolder,
                                                          d.m_ctrlFinish, d.m_ctrlResultIcon})
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_FALSE(d.m_ctrlConversionBar->HasAnimationWorker());
        EXPECT_EQ(d.m_ctrlMergeBar->GetDisplayMode(), 2);
    }
    void ExpectFinished(CWaitDlg& d, const std::string& output) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Velmora");
        EXPECT_EQ(d.ShownOutput(), output);
        EXPECT_EQ(Shown(d.m_ctrlOutputText), output);
        EXPECT_TRUE(d.m_ctrlFinishedText->isVisible());
        EXPECT_TRUE(d.m_ctrlOpenFolder->isVisible() && d.m_ctrlOpenFolder->isEnabled());
        EXPECT_EQ(d.focusWidget(), d.m_ctrlOpenFolder);
        EXPECT_TRUE(d.m_ctrlFinish->isVisible() && d.m_ctrlFinish->isEnabled());
        EXPECT_TRUE(d.m_ctrlResultIcon->isVisible());
        // Icon resource 137, the film frame with its check mark, whole.
        const QImage shown = d.m_ctrlResultIcon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage icon = resources::LoadIcon(resources::IDI_RESULT).convertToFormat(QImage::Format_ARGB32);
        EXPECT_FALSE(icon.isNull());
        EXPECT_TRUE(shown == icon) << "the result icon is not resource 137";
        for (QWidget* w : std::initializer_list<QWidget*>{d.m_ctrlCompressingText, d.m_ctrlConvertingText,
                                                          d.m_ctrlWhileText, d.m_ctrlConversionBar, d.m_ctrlMergeBar})
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_FALSE(d.m_ctrlConversionBar->HasAnimationWorker());
    }
    void ExpectFinishedWithError(CWaitDlg& d, bool centred) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Velmora");
        EXPECT_EQ(Shown(d.m_ctrlOutputText), "File Creation Error: Unable to create the file.");
        EXPECT_TRUE(d.m_ctrlOutputText->isVisible());
        EXPECT_FALSE(d.m_ctrlFinishedText->isVisible());
        EXPECT_FALSE(d.m_ctrlOpenFolder->isVisible());
        EXPECT_TRUE(d.m_ctrlFinish->isVisible() && d.m_ctrlFinish->isEnabled());
        if (centred) {
            EXPECT_EQ(d.m_ctrlFinish->x(), int(unsigned(d.width()) / 2) - d.m_ctrlFinish->width() / 2);
        }
        EXPECT_FALSE(d.m_ctrlConversionBar->HasAnimationWorker());
    }

    testsupport::TempDir m_dir;
    std::string m_savedPath;
};

// Counts the conversion workers it starts; can be told that none can be started.
class CountingWaitDlg : public CWaitDlg {
public:
    CountingWaitDlg() : CWaitDlg(nullptr) {}
    int m_nStarts = 0;
    bool m_bRefuse = false;

protected:
    bool StartConversionWorker() override {
        if (m_bRefuse) return false;
        ++m_nStarts;
        return CWaitDlg::StartConversionWorker();
    }
};

TEST_F(WaitDlgTest, TemplateSizeAndNoCloseBox) {
    CWaitDlg dialog(nullptr);
    const QFont font = resources::DialogFont(resources::DialogTemplate{148, 257, 94, "Velmora", nullptr, 8});
    EXPECT_EQ(dialog.size(), resources::DialogUnitsToPixels(257, 94, font));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    // What the window manager reads: moved by its caption, no close, minimise, maximise, resize.
    dialog.show();
    Eventually([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }, 10);
    testsupport::XSession x;
    const auto hints = x.Property32(dialog.Handle(), "_MOTIF_WM_HINTS");
    ASSERT_EQ(hints.size(), 5u);
    EXPECT_EQ(hints[0] & 3u, 3u) << "functions and decorations given";
    EXPECT_EQ(hints[1], 4u) << "move only";
    EXPECT_EQ(hints[2], 2u | 8u) << "border and title";
    dialog.hide();
    EXPECT_EQ(dialog.m_ctrlFinish->geometry().topLeft(),
              QPoint(resources::DialogUnitsToPixels(132, 71, font).width(),
                     resources::DialogUnitsToPixels(132, 71, font).height()));
}

TEST_F(WaitDlgTest, SavingShowsTheFormatGreyedAndFollowsTheMerge) {
    Arrange("MP4", "talk.mp4", false);
    CWaitDlg dialog(nullptr);
    platform::HWND published = 0;
    InModalLoop(dialog, [&] {
        published = g_recording.g_hWaitDlg.load();
        ExpectSaving(dialog);
        EXPECT_EQ(dialog.m_ctrlConvertingText->text().toStdString(), "Converting to MP4 format...");
        for (QLabel* l : {dialog.m_ctrlCompressingText, dialog.m_ctrlConvertingText, dialog.m_ctrlWhileText,
                          dialog.m_ctrlOutputText})
            EXPECT_TRUE(l->font().bold());
        // From the capture thread, as the merge reports it: the last report finds 150 and drops.
        std::atomic<bool> sent{false};
        std::thread merge([&] {
            for (int percent : {40, 100, 150, 30})
                platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_MERGE_PROGRESS, platform::WPARAM(percent), 0);
            sent = true;
        });
        Eventually([&] { return sent.load(); });
        merge.join();
        EXPECT_EQ(dialog.m_ctrlMergeBar->GetPosition(), 0);
        // Value by value, each straight from the handler.
        std::vector<int> positions;
        for (int percent : {40, 100, 150, 30}) {
            dialog.OnMergeProgress(platform::WPARAM(percent), 0);
            positions.push_back(dialog.m_ctrlMergeBar->GetPosition());
            if (percent == 40) Screenshot(dialog, "1-saving");
        }
        EXPECT_EQ(positions, (std::vector<int>{40, 100, 150, 0}));
        dialog.OnRecorderError(platform::WPARAM(-6), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(published, dialog.Handle());
    EXPECT_NE(published, 0u);
    EXPECT_EQ(g_recording.g_hWaitDlg.load(), 0u);
}

TEST_F(WaitDlgTest, AviOutputIsMovedToAFreeNumberedName) {
    const std::string recording = Arrange("avi", "talk.avi");
    std::ofstream(m_dir / "Out" / "talk.avi") << "an older video";
    const std::string numbered = (m_dir / "Out" / "talk1.avi").string();
    CWaitDlg dialog(nullptr);
    platform::DebugCapture debug;
    std::atomic<platform::LRESULT> result{-1};   // written by the other thread
    InModalLoop(dialog, [&] {
        std::thread capture(
            [&] { result = platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_DIALOGEND, 0, 0); });
        Eventually([&] { return result != -1; });
        capture.join();
        ExpectFinished(dialog, numbered);
        Screenshot(dialog, "3-finished");
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(OutputFileName(), numbered);
    EXPECT_FALSE(fs::exists(recording));
    EXPECT_EQ(converttest::DecodeWhole(numbered).exitCode, 0);
    EXPECT_TRUE(debug.Contains("SaveAVI: Retrying with filename " + numbered + "\n"));
    EXPECT_FALSE(debug.Contains("ConvertAVITOXThread thread scheduled to run."));
}

TEST_F(WaitDlgTest, AviMoveThatFailsWarnsAndCloses) {
    Arrange("AVI", "talk.avi", false);   // no saved recording to move
    CWaitDlg dialog(nullptr);
    std::string warning;
    platform::LRESULT result = -1;
    InModalLoop(dialog, [&] {
        QTimer::singleShot(0, [&] {
            Eventually([&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }, 30);
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                warning = box->windowTitle().toStdString() + "|" + box->text().toStdString();
                box->accept();
            }
        });
        result = dialog.OnDialogEnd(0, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(warning, "Velmora|File Creation Error : Unable to create output AVI file");
    EXPECT_EQ(g_recording.g_hWaitDlg.load(), 0u);
}

// A recording saved all the same, though it stopped early when its disk filled, or its sound
// could not be merged: each is told in a warning box once the video is in place; the sound's
// notice names where the video and the sound are now.
struct NoticeCase {
    const char* name;
    bool stopped;
    bool soundApart;
};
class RecordingNoticeTest : public WaitDlgTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(RecordingNoticeTest, IsToldOnceTheVideoIsInPlace) {
    const NoticeCase& c = GetParam();
    // What is moved matters not here: any file serves as the saved recording.
    std::ofstream(Arrange("AVI", "talk.avi", false)) << "a saved recording";
    const std::string output = (m_dir / "Out" / "talk.avi").string();
    const std::string sound = (m_dir / "Temp" / "talk.avi.wav").string();
    TakeRecordingNotices();
    if (c.stopped) NoteRecordingStoppedByWriteFailure();
    if (c.soundApart) NoteSoundKeptApart(sound);
    CWaitDlg dialog(nullptr);
    std::vector<std::string> boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
            box->accept();
        }
    });
    answer.start(50);
    std::atomic<platform::LRESULT> result{-1};   // written by the other thread
    InModalLoop(dialog, [&] {
        std::thread capture(
            [&] { result = platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_DIALOGEND, 0, 0); });
        Eventually([&] { return result != -1; });
        capture.join();
        ExpectFinished(dialog, output);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    answer.stop();
    std::vector<std::string> expected;
    if (c.stopped)
        expected.push_back(
            "Velmora|Unable to write the recording to the disk any more: the disk may be full. The recording "
            "was stopped; what was recorded up to then is saved.");
    if (c.soundApart)
        expected.push_back(
            "Velmora|Ostrevel is unable to merge the video with audio files. Your video and audio files are "
            "saved separately as " +
            output + "\n" + sound);
    EXPECT_EQ(boxes, expected);
    // Told once: a later recording of the process starts without them.
    EXPECT_FALSE(TakeRecordingNotices().Any());
}

INSTANTIATE_TEST_SUITE_P(Notices, RecordingNoticeTest,
                         ::testing::Values(NoticeCase{"None", false, false}, NoticeCase{"StoppedEarly", true, false},
                                           NoticeCase{"SoundKeptApart", false, true}, NoticeCase{"Both", true, true}),
                         [](const ::testing::TestParamInfo<NoticeCase>& test) { return std::string(test.param.name); });

// From Stop to the finished MP4: one worker for two ends of capture, the busy bar while the
// share is unknown, then the real share in progress mode, then the path.
TEST_F(WaitDlgTest, ConvertsWithTheRealEncoderOnceAndShowsTheOutput) {
    const std::string recording = Arrange("MP4", "my talk.mp4");
    const std::string output = (m_dir / "Out" / "my talk.mp4").string();
    CountingWaitDlg dialog;
    platform::DebugCapture debug;
    std::vector<int> displayModes;
    std::atomic<platform::LRESULT> first{-1}, second{-1};   // written by the capture thread
    InModalLoop(dialog, [&] {
        // The capture thread's two copies of the end (the release's and its own).
        std::thread capture([&] {
            first = platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_DIALOGEND, 0, 0);
            second = platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_DIALOGEND, 0, 0);
            g_recording.CaptureFinished.store(true);
        });
        Eventually([&] { return second != -1; });
        capture.join();
        EXPECT_TRUE(dialog.m_ctrlConvertingText->isEnabled());
        EXPECT_TRUE(dialog.m_ctrlWhileText->isEnabled());
        EXPECT_FALSE(dialog.m_ctrlCompressingText->isEnabled());
        EXPECT_FALSE(dialog.m_ctrlMergeBar->isEnabled());
        Eventually(
            [&] {
                if (displayModes.empty() || displayModes.back() != dialog.m_ctrlConversionBar->GetDisplayMode())
                    displayModes.push_back(dialog.m_ctrlConversionBar->GetDisplayMode());
                return dialog.m_ctrlFinish->isVisible();
            },
            120);
        ExpectFinished(dialog, output);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(dialog.m_nStarts, 1);
    EXPECT_EQ(debug.Count("ConvertAVITOXThread thread scheduled to run."), 1);
    ASSERT_FALSE(displayModes.empty());
    EXPECT_EQ(displayModes.front(), 1);   // busy first
    EXPECT_EQ(OutputFileName(), output);
    EXPECT_EQ(converttest::DecodeWhole(output).exitCode, 0);
    EXPECT_FALSE(fs::exists(recording));
}

TEST_F(WaitDlgTest, ConversionProgressShowsTheShareInProgressMode) {
    Arrange("MP4", "talk.mp4", false);
    CountingWaitDlg dialog;
    dialog.m_bRefuse = false;
    InModalLoop(dialog, [&] {
        // Converting, as after the end of capture, without a worker of its own.
        dialog.m_pConvertThread = std::make_unique<std::thread>();
        dialog.OnDialogEnd(0, 0);
        EXPECT_EQ(dialog.m_ctrlConversionBar->GetDisplayMode(), 1);
        EXPECT_TRUE(dialog.m_ctrlConversionBar->HasAnimationWorker());
        Screenshot(dialog, "2a-converting-busy");
        // As the worker posts it from its thread.
        std::thread worker(
            [] { platform::PostMessage(g_recording.g_hWaitDlg.load(), ConversionProgressMessage(), 550, 0); });
        worker.join();
        Eventually([&] { return dialog.m_ctrlConversionBar->GetDisplayMode() == 2; });
        EXPECT_EQ(dialog.m_ctrlConversionBar->GetPosition(), 550);
        EXPECT_EQ(dialog.m_ctrlConversionBar->GetRangeUpper() - dialog.m_ctrlConversionBar->GetRangeLower(), 1000);
        EXPECT_FALSE(dialog.m_ctrlConversionBar->HasAnimationWorker());
        Screenshot(dialog, "2b-converting-progress");
        dialog.OnConversionProgress(2000, 0);
        EXPECT_EQ(dialog.m_ctrlConversionBar->GetPosition(), 1000);
        dialog.OnConversionEnd(0, 0);
        // A late report changes nothing once finished.
        dialog.OnConversionProgress(10, 0);
        EXPECT_FALSE(dialog.m_ctrlConversionBar->isVisible());
        EXPECT_EQ(dialog.m_ctrlConversionBar->GetPosition(), 1000);
    });
    dialog.DoModal();
}

TEST_F(WaitDlgTest, WorkerThatCannotStartShowsTheErrorState) {
    const std::string recording = Arrange("MP4", "talk.mp4");
    // An older file of the output's name must not pass for the result.
    std::ofstream(m_dir / "Out" / "talk.mp4") << "an older video";
    CountingWaitDlg dialog;
    dialog.m_bRefuse = true;
    InModalLoop(dialog, [&] {
        EXPECT_EQ(dialog.OnDialogEnd(0, 0), 1);
        ExpectFinishedWithError(dialog, true);
        Screenshot(dialog, "4-error-no-worker");
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(fs::exists(recording));
}

TEST_F(WaitDlgTest, MissingEncoderShowsTheErrorStateAndKeepsTheRecording) {
    const std::string recording = Arrange("FLV", "talk.flv");
    fs::create_directory(m_dir / "no programs");
    setenv("PATH", (m_dir / "no programs").c_str(), 1);
    CWaitDlg dialog(nullptr);
    InModalLoop(dialog, [&] {
        dialog.OnDialogEnd(0, 0);
        Eventually([&] { return dialog.m_ctrlFinish->isVisible(); });
        ExpectFinishedWithError(dialog, true);
        Screenshot(dialog, "5-error-no-encoder");
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    setenv("PATH", m_savedPath.c_str(), 1);
    EXPECT_TRUE(fs::exists(recording));
    EXPECT_FALSE(fs::exists(m_dir / "Out" / "talk.flv"));
}

TEST_F(WaitDlgTest, EmptyOutputIsNoResult) {
    Arrange("MP4", "talk.mp4", false);
    std::ofstream(m_dir / "Out" / "talk.mp4");   // 0 bytes
    CWaitDlg dialog(nullptr);
    InModalLoop(dialog, [&] {
        dialog.OnConversionEnd(0, 0);
        ExpectFinishedWithError(dialog, false);
    });
    dialog.DoModal();
}

// The end of capture reaches the dialog exactly once, in whatever order the capture thread's
// messages, its CaptureFinished and the dialog's start come.
TEST_F(WaitDlgTest, EndOfCaptureIsHandledOnceInEveryOrder) {
    std::mt19937 random(7);
    for (int round = 0; round < 24; ++round) {
        const std::string recording = Arrange("AVI", "talk.avi", false);
        std::ofstream(recording) << "recording " << round;
        g_recording.CaptureFinished.store(false);
        g_recording.g_hWaitDlg.store(0);
        const int delayUs = int(random() % 30000);
        platform::DebugCapture debug;
        {
            auto dialog = std::make_unique<CWaitDlg>(nullptr);
            // The capture thread as at its good end: two sends to whatever is published, then
            // the flag.
            std::thread capture([delayUs] {
                std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
                platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_DIALOGEND, 0, 0);
                platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_DIALOGEND, 0, 0);
                g_recording.CaptureFinished.store(true);
            });
            if (round % 3 == 0) capture.join();   // over before the dialog starts
            CWaitDlg& d = *dialog;
            InModalLoop(d, [&] { Eventually([&] { return d.m_ctrlFinish->isVisible(); }, 30); });
            EXPECT_EQ(d.DoModal(), IDOK) << round;
            // As in the container: the dialog goes once its modal run is over, and a send that
            // took its handle just before it closed returns then.
            dialog.reset();
            if (capture.joinable()) capture.join();
        }
        EXPECT_EQ(debug.Count("CWaitDlg::OnDialogEnd()-Got message posted\n"), 1)
            << "round " << round << " delay " << delayUs;
        const std::string output = round == 0 ? (m_dir / "Out" / "talk.avi").string()
                                              : (m_dir / "Out" / ("talk" + std::to_string(round) + ".avi")).string();
        EXPECT_EQ(OutputFileName(), output) << round;
        EXPECT_TRUE(fs::exists(output)) << round;
    }
}

TEST_F(WaitDlgTest, CaptureThatFailedBeforeTheDialogEndsItAtOnce) {
    g_recording.CaptureFinished.store(true);
    g_recording.g_bRecorderErrorShown.store(true);
    platform::DebugCapture debug;
    CWaitDlg dialog(nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(debug.Contains("CWaitDlg::OnInitDialog()-Ending dialog\n"));
    EXPECT_FALSE(debug.Contains("CWaitDlg::OnDialogEnd()-Got message posted\n"));
    EXPECT_EQ(g_recording.g_hWaitDlg.load(), 0u);
}

TEST_F(WaitDlgTest, EndOfAFailedCaptureClosesIt) {
    const std::string recording = Arrange("MP4", "talk.mp4", false);
    CountingWaitDlg dialog;
    platform::LRESULT result = -1;
    InModalLoop(dialog, [&] {
        g_recording.g_bRecorderErrorShown.store(true);
        result = platform::SendMessage(dialog.Handle(), UWM_DIALOGEND, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialog.m_nStarts, 0);
    EXPECT_EQ(g_recording.g_hWaitDlg.load(), 0u);
}

TEST_F(WaitDlgTest, ForwardedRecorderErrorClosesIt) {
    CWaitDlg dialog(nullptr);
    std::atomic<platform::LRESULT> result{-1};   // written by the other thread
    InModalLoop(dialog, [&] {
        std::thread container([&] {
            result = platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_RECORDER_ERROR, platform::WPARAM(-2), 0);
        });
        Eventually([&] { return result != -1; });
        container.join();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(g_recording.g_hWaitDlg.load(), 0u);
}

TEST_F(WaitDlgTest, EnterEscapeF1AndCloseDoNothingInAnyState) {
    const std::string recording = Arrange("AVI", "talk.avi");
    CWaitDlg dialog(nullptr);
    std::vector<bool> open;
    auto press = [&] {
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_F1}) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &down);
            QCoreApplication::sendEvent(target, &up);
        }
        dialog.close();
        QCoreApplication::processEvents();
        open.push_back(dialog.isVisible() && !dialog.HasEnded() && g_recording.g_hWaitDlg.load() == dialog.Handle());
    };
    InModalLoop(dialog, [&] {
        Eventually([&] { return dialog.isVisible(); });
        press();   // saving
        dialog.OnDialogEnd(0, 0);
        EXPECT_EQ(dialog.focusWidget(), dialog.m_ctrlOpenFolder);
        press();   // finished, Open Folder focused
    });
    dialog.DoModal();
    EXPECT_EQ(open, (std::vector<bool>{true, true}));
}

class FakeOpener {
public:
    explicit FakeOpener(const fs::path& dir) : m_log(dir / "opened.txt") {
        fs::create_directory(dir / "bin");
        const fs::path opener = dir / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << m_log.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        m_saved = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((dir / "bin").string() + ":" + m_saved).c_str(), 1);
    }
    ~FakeOpener() { setenv("PATH", m_saved.c_str(), 1); }
    std::string Opened() const { return testsupport::FileContents(m_log); }

private:
    fs::path m_log;
    std::string m_saved;
};

TEST_F(WaitDlgTest, OpenFolderOpensTheOutputsFolderAndCloses) {
    Arrange("AVI", "talk; $(touch pwned).avi");
    FakeOpener opener(m_dir.Path());
    CWaitDlg dialog(nullptr);
    InModalLoop(dialog, [&] {
        dialog.OnDialogEnd(0, 0);
        dialog.m_ctrlOpenFolder->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(Eventually([&] { return !opener.Opened().empty(); }, 30));
    EXPECT_EQ(opener.Opened(), (m_dir / "Out").string() + "\n");
    EXPECT_EQ(g_recording.g_hWaitDlg.load(), 0u);
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(WaitDlgTest, FinishCloses) {
    Arrange("AVI", "talk.avi");
    CWaitDlg dialog(nullptr);
    InModalLoop(dialog, [&] {
        dialog.OnDialogEnd(0, 0);
        dialog.m_ctrlFinish->click();
        EXPECT_TRUE(dialog.HasEnded());
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(g_recording.g_hWaitDlg.load(), 0u);
}

// ---- RunOutputVideo ---------------------------------------------------------------------------

class RunOutputVideoTest : public WaitDlgTest {
public:
    void SetUp() override {
        WaitDlgTest::SetUp();
        m_output = m_dir / "talk.avi";
        std::ofstream(m_output) << "video";
        CRegSettings().WriteString(kSectionAVSettings, "OutputFileName", m_output.string());
    }
    fs::path m_output;
};

TEST_F(RunOutputVideoTest, OpensTheOutputWithTheDesktop) {
    FakeOpener opener(m_dir.Path());
    RunOutputVideo();
    EXPECT_TRUE(Eventually([&] { return !opener.Opened().empty(); }));
    EXPECT_EQ(opener.Opened(), m_output.string() + "\n");
}

TEST_F(RunOutputVideoTest, PathWithShellCharactersIsOneArgument) {
    FakeOpener opener(m_dir.Path());
    m_output = m_dir / "my talk; $(touch pwned) 'x'.avi";
    std::ofstream(m_output) << "video";
    CRegSettings().WriteString(kSectionAVSettings, "OutputFileName", m_output.string());
    RunOutputVideo();
    EXPECT_TRUE(Eventually([&] { return !opener.Opened().empty(); }));
    EXPECT_EQ(opener.Opened(), m_output.string() + "\n");
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(RunOutputVideoTest, AttemptShowsWhenNoOpenerExists) {
    setenv("PATH", (m_dir / "empty").c_str(), 1);
    platform::DebugCapture debug;
    RunOutputVideo();
    EXPECT_TRUE(debug.Contains("RunOutputVideo : Unable to start xdg-open"));
}

// The video opens when the dialog has delivered it, as "RunVideo" says.
TEST_F(WaitDlgTest, ADeliveredVideoOpensWhenRunVideoSaysSo) {
    struct Case {
        std::int32_t runVideo;
        bool opens;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE("RunVideo " + std::to_string(c.runVideo));
        FakeOpener opener(m_dir.Path());
        fs::remove(m_dir / "opened.txt");
        Arrange("AVI", "talk.avi");
        CRegSettings().WriteNumber(kSectionFinish, "RunVideo", c.runVideo);
        CWaitDlg dialog(nullptr);
        InModalLoop(dialog, [&] {
            std::atomic<platform::LRESULT> result{-1};   // written by the other thread
            std::thread capture(
                [&] { result = platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_DIALOGEND, 0, 0); });
            Eventually([&] { return result != -1; });
            capture.join();
        });
        EXPECT_EQ(RunWaitDialog(dialog), IDOK);
        EXPECT_TRUE(dialog.Delivered());
        if (c.opens) {
            EXPECT_TRUE(Eventually([&] { return !opener.Opened().empty(); }));
            EXPECT_EQ(opener.Opened(), OutputFileName() + "\n");
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(opener.Opened(), "");
        }
    }
}

TEST_F(RunOutputVideoTest, OpensNothingAndStillWaits) {
    struct Case {
        const char* name;
        std::function<void(RunOutputVideoTest&)> arrange;
    };
    const Case cases[] = {
        {"RunVideo 0", [](RunOutputVideoTest&) { CRegSettings().WriteNumber(kSectionFinish, "RunVideo", 0); }},
        {"recorder error shown", [](RunOutputVideoTest&) { g_recording.g_bRecorderErrorShown.store(true); }},
        {"output missing", [](RunOutputVideoTest& t) { fs::remove(t.m_output); }},
        {"no output name",
         [](RunOutputVideoTest&) { CRegSettings().WriteString(kSectionAVSettings, "OutputFileName", ""); }},
    };
    for (const Case& c : cases) {
        SetUp();
        // Scoped, so that the next round's SetUp saves the real PATH for TearDown, not this one.
        testsupport::ScopedEnv noOpener("PATH", (m_dir / "empty").string());
        c.arrange(*this);
        platform::DebugCapture debug;
        const auto start = std::chrono::steady_clock::now();
        RunOutputVideo();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(debug.Contains("RunOutputVideo : Unable to start xdg-open")) << c.name;
        if (std::string(c.name) != "recorder error shown") {
            EXPECT_GE(took, std::chrono::milliseconds(100)) << c.name;
        }
        g_recording.g_bRecorderErrorShown.store(false);
        CRegSettings().WriteNumber(kSectionFinish, "RunVideo", 1);
    }
}

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay display("1024x768x24");
    if (!display.Ok() || !testsupport::XSession().WaitForWindowManager()) return 1;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
