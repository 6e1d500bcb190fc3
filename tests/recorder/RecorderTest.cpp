// Recordings of a stand-in container on a private X display, checked with ffprobe and ffmpeg:
// frame positions by the clock, pause, stop, Play twice, slow passes, the mouse cursor, the
// capture thread's failure ends and the recorder's lifetime.

#include "RecorderTestMode.h"
#include "RecorderTestSupport.h"

#include "common/ContainerGlobals.h"
#include "audio/SoundFile.h"
#include "common/RecordingState.h"
#include "common/WorkFolder.h"
#include "platform/avi/Avi.h"
#include "platform/disk/FileMove.h"
#include "support/FileContents.h"
#include "support/TempDir.h"
#include "platform/debug/DebugOutput.h"
#include "recorder/Recorder.h"
#include "settings/RegSettings.h"
#include "support/XSession.h"

#include <QCursor>
#include <QPixmap>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <unistd.h>
#include <thread>

namespace fs = std::filesystem;
using namespace recordertest;
using Clock = std::chrono::steady_clock;

namespace {

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class RecordingTest : public RecorderFixture {
protected:
    void SetUp() override {
        RecorderFixture::SetUp();
        m_container = std::make_unique<TestContainer>(kWidth, kHeight);
        ASSERT_TRUE(m_container->Ok());
        ASSERT_TRUE(m_container->WaitUntilShown(Qt::red));
    }
    void TearDown() override {
        RecorderFixture::TearDown();
        m_container.reset();
    }

    CRecorder* Play() {
        CRecorder* recorder = CRecorder::GetInstance();
        recorder->StartOrResume();
        return recorder;
    }
    bool RunPasses(int passes) {
        return PumpUntil([&] { return m_container->passes >= passes; });
    }
    // Stops and waits until the capture thread has saved and ended.
    void StopAndWait(CRecorder* recorder) {
        recorder->StopRecording();
        ASSERT_TRUE(WaitForCaptureEnd());
    }

    // The saved recording, probed; checks what every good recording shares.
    VideoFacts SavedRecording() {
        const std::string saved = SavedPath();
        EXPECT_EQ(saved, WorkFolder() + "/talk.avi");
        EXPECT_TRUE(fs::exists(saved));
        EXPECT_FALSE(fs::exists(WorkFolder() + "/" + kRawCaptureFileName));
        VideoFacts facts = Probe(saved);
        EXPECT_TRUE(facts.ok);
        EXPECT_EQ(facts.width, kWidth);
        EXPECT_EQ(facts.height, kHeight);
        EXPECT_EQ(facts.frameRate, "5/1");
        for (std::size_t i = 1; i < facts.packets.size(); ++i)
            EXPECT_LT(facts.packets[i - 1].position, facts.packets[i].position);
        return facts;
    }

    std::unique_ptr<TestContainer> m_container;
};

TEST_F(RecordingTest, PositionsFollowTheClockAndFramesShowTheWindow) {
    m_container->Publish();
    m_container->onPass = [this](int pass) {
        if (pass == 6) m_container->Pane().SetColour(Qt::green);
    };
    const auto start = Clock::now();
    CRecorder* recorder = Play();
    ASSERT_TRUE(RunPasses(16));   // about 3 s at 5 fps
    recorder->StopRecording();
    const long long recordedMs = MillisecondsSince(start);
    ASSERT_TRUE(WaitForCaptureEnd());

    EXPECT_TRUE(m_container->errors.empty());
    EXPECT_TRUE(g_recording.CaptureFinished.load());
    EXPECT_EQ(m_container->slideShowEnds, 0);
    const VideoFacts facts = SavedRecording();
    ASSERT_FALSE(facts.packets.empty());
    EXPECT_EQ(facts.packets.front().position, 0);
    EXPECT_GT(facts.packets.front().size, 0);
    // One position per 200 ms of recording: every pass lasts at least one interval, and no
    // position lies beyond the time recorded.
    const int passes = m_container->passes;
    EXPECT_GE(facts.Length(), passes - 1);
    EXPECT_LE(facts.Length(), recordedMs / 200 + 2);

    const DecodedFrames decoded = Decode(SavedPath(), kWidth, kHeight, 5);
    ASSERT_TRUE(decoded.ok);
    ASSERT_GE(decoded.frames.size(), std::size_t(passes - 1));
    bool green = false;
    for (std::size_t i = 0; i < decoded.frames.size(); ++i) {
        const QColor centre = decoded.At(i, kWidth / 2, kHeight / 2);
        if (Near(centre, Qt::green)) green = true;
        else EXPECT_TRUE(!green && Near(centre, Qt::red)) << "frame " << i << " " << centre.name().toStdString();
    }
    EXPECT_TRUE(Near(decoded.At(0, 10, 10), Qt::red));
    EXPECT_TRUE(green);
}

// A picture that changes with every pass is stored at every position: 0, 1, 2, ...
TEST_F(RecordingTest, EachPassTakesTheNextPosition) {
    m_container->Publish();
    m_container->onPass = [this](int pass) {
        m_container->Pane().SetColour(pass % 2 ? Qt::blue : Qt::red);
        m_container->WaitUntilShown(m_container->Pane().Colour(), 150);
    };
    CRecorder* recorder = Play();
    ASSERT_TRUE(RunPasses(16));
    StopAndWait(recorder);
    EXPECT_TRUE(m_container->errors.empty());
    const VideoFacts facts = SavedRecording();
    const int passes = m_container->passes;
    ASSERT_FALSE(facts.packets.empty());
    EXPECT_EQ(facts.packets.front().position, 0);
    // Stored pictures (a picture that did not change in time is stored as a repeat).
    EXPECT_GE(int(facts.packets.size()), passes / 2);
    EXPECT_LE(int(facts.packets.size()), passes);
    // The colour set after pass p shows from pass p + 2 on (a pass grabs right after the
    // previous one posted), so from position 2 on every position holds a new picture.
    int nextPositions = 0;
    for (std::size_t i = 1; i < facts.packets.size(); ++i)
        if (facts.packets[i].position == facts.packets[i - 1].position + 1) ++nextPositions;
    EXPECT_GE(nextPositions, int(facts.packets.size() - 1) / 2);
    EXPECT_GE(facts.Length(), passes - 1);
}

TEST_F(RecordingTest, APauseLeavesNoGapAndResumeRereadsNothing) {
    platform::DebugCapture debug;
    m_container->Publish();
    CRecorder* recorder = Play();
    ASSERT_TRUE(RunPasses(5));
    recorder->PauseRecording();
    const int passesBeforePause = m_container->passes;
    CRegSettings settings;
    settings.WriteNumber(kSectionPPTSettings, "MouseCapture", 1);   // not read again on resume
    Pump(3000);                                                     // 15 intervals
    EXPECT_LE(m_container->passes, passesBeforePause + 1);          // no frame pass while paused
    recorder->StartOrResume();
    EXPECT_FALSE(g_recording.RecordingPaused.load());
    EXPECT_FALSE(recorder->MouseCapture());
    ASSERT_TRUE(RunPasses(m_container->passes + 6));
    StopAndWait(recorder);

    EXPECT_TRUE(m_container->errors.empty());
    EXPECT_EQ(debug.Count("RecordAVI Thread Started"), 1);
    const VideoFacts facts = SavedRecording();
    // One pass waited out the pause; every other pass took a frame at the next position. A
    // pause left in the positions would add its 15.
    const int framePasses = m_container->passes - 1;
    EXPECT_GE(facts.Length(), framePasses - 1);
    EXPECT_LE(facts.Length(), framePasses + 7);
    const DecodedFrames decoded = Decode(SavedPath(), kWidth, kHeight, 5);
    ASSERT_TRUE(decoded.ok);
    EXPECT_LE(decoded.frames.size(), std::size_t(framePasses + 8));
}

TEST_F(RecordingTest, StopBeforeTheFirstPassRecordsNothingAndStillSaves) {
    platform::DebugCapture debug;
    m_container->Publish(false);   // the thread waits for the positioned slide show
    CRecorder* recorder = Play();
    recorder->StopRecording();
    m_container->SetPositioned();
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(m_container->errors.empty());
    EXPECT_EQ(m_container->passes, 0);
    EXPECT_TRUE(g_recording.CaptureFinished.load());
    EXPECT_TRUE(debug.Contains("RecordVideo --- 0 frames written"));
    EXPECT_TRUE(debug.Contains("* Thread end successfully\n"));
    const VideoFacts facts = SavedRecording();
    EXPECT_TRUE(facts.packets.empty());
}

TEST_F(RecordingTest, PlayTwiceStartsOneThreadAndRereadsTheSettings) {
    platform::DebugCapture debug;
    m_container->Publish();
    CRecorder* recorder = Play();
    ASSERT_TRUE(RunPasses(2));
    CRegSettings settings;
    settings.WriteNumber(kSectionPPTSettings, "MouseCapture", 1);
    recorder->StartOrResume();
    EXPECT_TRUE(recorder->MouseCapture());
    EXPECT_EQ(recorder->m_nThreadStarted.load(), 1);
    EXPECT_EQ(CRecorder::RunningCaptureThreads(), 1);
    ASSERT_TRUE(RunPasses(m_container->passes + 2));
    StopAndWait(recorder);
    EXPECT_EQ(debug.Count("RecordAVI Thread Started"), 1);
    EXPECT_EQ(debug.Count("* Thread end successfully\n"), 1);
    SavedRecording();
}

// While the X server is grabbed by another client, the capture's screen copy waits: that pass
// comes late, and the positions it missed stay empty instead of stretching the video.
TEST_F(RecordingTest, ASlowPassLeavesSkippedPositions) {
    testsupport::XSession blocker;
    ASSERT_TRUE(blocker.Ok());
    m_container->Publish();
    m_container->onPass = [&blocker](int pass) {
        if (pass != 5) return;
        blocker.GrabServer();
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));   // holds the server for 6 intervals
        blocker.UngrabServer();
    };
    const auto start = Clock::now();
    CRecorder* recorder = Play();
    ASSERT_TRUE(RunPasses(15));
    recorder->StopRecording();
    const long long recordedMs = MillisecondsSince(start);
    ASSERT_TRUE(WaitForCaptureEnd());

    EXPECT_TRUE(m_container->errors.empty());
    const VideoFacts facts = SavedRecording();
    const int passes = m_container->passes;
    EXPECT_GE(facts.Length(), passes + 4);
    EXPECT_LE(facts.Length(), recordedMs / 200 + 2);
}

class MouseCaptureTest : public RecordingTest, public ::testing::WithParamInterface<int> {};

TEST_P(MouseCaptureTest, CursorDrawnOnlyWhenAskedFor) {
    const bool drawn = GetParam() != 0;
    CRegSettings settings;
    settings.WriteNumber(kSectionPPTSettings, "MouseCapture", GetParam());
    m_container->Pane().SetColour(Qt::blue);
    ASSERT_TRUE(m_container->WaitUntilShown(Qt::blue));
    QPixmap square(16, 16);
    square.fill(Qt::red);
    m_container->Pane().setCursor(QCursor(square, 8, 8));
    testsupport::XSession x;
    auto pane = x.Describe(xcb_window_t(m_container->SlideShowHandle()));
    ASSERT_TRUE(pane);
    x.WarpPointer(pane->x + 100, pane->y + 100);
    // The server shows the pane's cursor a moment after the pointer came in.
    ASSERT_TRUE(PumpUntil([] {
        auto centre = testsupport::CursorPixel(8, 8);
        return centre && testsupport::ColourNear(*centre, 0xFF0000, 8);
    })) << "the server did not switch to the pane's cursor";

    m_container->Publish();
    CRecorder* recorder = Play();
    ASSERT_TRUE(RunPasses(6));
    StopAndWait(recorder);
    EXPECT_TRUE(m_container->errors.empty());
    SavedRecording();
    const DecodedFrames decoded = Decode(SavedPath(), kWidth, kHeight, 5);
    ASSERT_TRUE(decoded.ok);
    ASSERT_FALSE(decoded.frames.empty());
    const std::size_t last = decoded.frames.size() - 1;
    // Top-left corner at the pointer: the hot spot (8, 8) is not subtracted.
    EXPECT_EQ(Near(decoded.At(last, 108, 108), Qt::red), drawn);
    EXPECT_EQ(Near(decoded.At(last, 113, 113), Qt::red), drawn);
    EXPECT_TRUE(Near(decoded.At(last, 96, 96), Qt::blue));
    EXPECT_TRUE(Near(decoded.At(last, 150, 150), Qt::blue));
    m_container->Pane().unsetCursor();
}

INSTANTIATE_TEST_SUITE_P(MouseCaptureSetting, MouseCaptureTest, ::testing::Values(1, 0));

TEST_F(RecordingTest, PositionedEventNeverSetEndsWithMinus2AfterTenSeconds) {
    platform::DebugCapture debug;
    m_container->Publish(false);
    const auto start = Clock::now();
    Play();
    ASSERT_TRUE(PumpUntil([this] { return !m_container->errors.empty(); }, 60000));
    EXPECT_GE(MillisecondsSince(start), 9500);
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_EQ(m_container->errors, std::vector<int>{-2});
    EXPECT_EQ(m_container->slideShowEnds, 1);
    EXPECT_FALSE(g_recording.RecordingActive.load());
    EXPECT_TRUE(g_recording.CaptureFinished.load());
    EXPECT_TRUE(debug.Contains("RecordAVIThread : Event Timeout."));
    EXPECT_TRUE(debug.Contains("* Thread end due to Event Timeout.\n"));
    EXPECT_FALSE(g_recording.g_hDlgPositionedEvent.IsOpen());   // closed by the release
}

TEST_F(RecordingTest, AWriterThatCannotStartEndsWithMinus1) {
    // A folder where the raw capture file has to go.
    fs::create_directories(fs::path(WorkFolder()) / kRawCaptureFileName / "inside");
    platform::DebugCapture debug;
    m_container->Publish();
    Play();
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_EQ(m_container->errors, std::vector<int>{-1});
    EXPECT_EQ(m_container->slideShowEnds, 1);
    EXPECT_FALSE(g_recording.RecordingActive.load());
    EXPECT_TRUE(debug.Contains(" * Thread ended : AVI Initialize Failed\n"));
    fs::remove_all(fs::path(WorkFolder()) / kRawCaptureFileName);
}

TEST_F(RecordingTest, ReleaseDuringTheCaptureKeepsTheRecorderUntilTheThreadEnds) {
    platform::DebugCapture debug;
    m_container->Publish();
    CRecorder* recorder = Play();
    ASSERT_TRUE(RunPasses(3));
    CRecorder::ReleaseInstance();   // as the container's destruction would
    EXPECT_EQ(debug.Count("CRecorder::~CRecorder"), 0);
    ASSERT_TRUE(RunPasses(m_container->passes + 3));   // still recording
    StopAndWait(recorder);
    EXPECT_EQ(debug.Count("CRecorder::~CRecorder"), 1);
    EXPECT_TRUE(m_container->errors.empty());
    SavedRecording();
}

TEST_F(RecordingTest, AnEmptyAVIFileNameGetsTheDefaultLocationFirst) {
    testsupport::TempDir home;
    const std::optional<std::string> oldHome =
        std::getenv("HOME") ? std::optional(std::string(std::getenv("HOME"))) : std::nullopt;
    setenv("HOME", home.Path().c_str(), 1);
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    unsetenv("XDG_CONFIG_HOME");

    CRegSettings settings;
    settings.WriteString(kSectionFileProperties, "AVIFileName", "");
    m_container->Publish(false);
    CRecorder* recorder = Play();
    const std::string location = (home.Path() / "Videos" / "Halvern" / "Ostrevel").string();
    EXPECT_EQ(SavedPath(), location + "/");
    EXPECT_TRUE(fs::is_directory(location));
    recorder->StopRecording();
    m_container->SetPositioned();
    EXPECT_TRUE(WaitForCaptureEnd());
    // The stored value names a folder only: the save gives the recording a name of its own
    // (not the folder's, which would have no extension).
    EXPECT_EQ(SavedPath(), WorkFolder() + "/Recording.avi");
    EXPECT_TRUE(fs::is_regular_file(SavedPath()));
    fs::remove(SavedPath());

    if (oldHome) setenv("HOME", oldHome->c_str(), 1);
    if (oldConfig) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

using BlockedWorkFolderTest = RecordingTest;

// Another account planted links in the shared work folder under every name a recording used to
// write there: none is followed, none replaced, and the file they point at stays as it was.
using PlantedLinkTest = RecordingTest;

TEST_F(PlantedLinkTest, LinksInTheWorkFolderAreNeitherFollowedNorReplaced) {
    const fs::path shared = GetWorkFolder(m_outputFolder);
    const fs::path victim = m_temp->Path() / "victim";
    const std::string bytes = "a file of the user's that the links point at\n";
    std::ofstream(victim, std::ios::binary) << bytes;
    const std::vector<std::string> names = {kRawCaptureFileName, kSoundTrackFileName, "talk.avi", "talk.avi.wav",
                                            ".talk.avi.partial-" + std::to_string(getpid())};
    for (const std::string& name : names) {
        fs::remove(shared / name);
        fs::create_symlink(victim, shared / name);
    }
    m_container->Publish();
    CRecorder* recorder = Play();
    ASSERT_TRUE(RunPasses(3));
    StopAndWait(recorder);
    EXPECT_TRUE(m_container->errors.empty());
    EXPECT_TRUE(Probe(SavedPath()).ok);
    EXPECT_NE(FolderPart(SavedPath()), shared.string());
    EXPECT_EQ(testsupport::FileContents(victim), bytes);
    for (const std::string& name : names) {
        EXPECT_TRUE(fs::is_symlink(shared / name)) << name;
        fs::remove(shared / name);
    }
}

// A writer asked for a name that is a link refuses it, whoever planted it.
TEST(PlantedLinkWriterTest, TheWritersOfTheRecordingNeverFollowALink) {
    testsupport::TempDir temp;
    const fs::path victim = temp / "victim";
    std::ofstream(victim) << "kept";
    platform::avi::WAVEFORMATEX format{};
    format.wFormatTag = 1;
    format.nChannels = 1;
    format.nSamplesPerSec = 8000;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 16000;
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> create;
    };
    const Case cases[] = {
        {"AVI file",
         [](const std::string& p) {
             std::shared_ptr<platform::avi::File> f;
             return platform::avi::File::Open(p, platform::avi::File::Mode::Create, f) == 0;
         }},
        {"sound track",
         [&](const std::string& p) {
             CSoundFile f(p, &format);
             return f.CreateWaveFile();
         }},
        {"new file", [](const std::string& p) { return CreateNewFile(p) == 0; }},
    };
    for (const Case& c : cases) {
        const fs::path link = temp / (std::string(c.what) + ".link");
        fs::create_symlink(victim, link);
        EXPECT_FALSE(c.create(link.string())) << c.what;
        EXPECT_EQ(testsupport::FileContents(victim), "kept") << c.what;
        EXPECT_TRUE(fs::is_symlink(link)) << c.what;
    }
}

// An installed copy whose folder the user may not write: the files go to the user's own cache,
// in a private folder there, never to the output folder, where last week's talk.avi stays as it
// was whatever this recording does.
std::string UsersWorkFolder() { return std::string(std::getenv("XDG_CACHE_HOME")) + "/velmora/Temp"; }

TEST_F(BlockedWorkFolderTest, IntermediateFilesGoToTheUsersCacheNotTheOutputFolder) {
    if (!InBlockedRun()) GTEST_SKIP() << "runs beside a file named Temp only";
    ASSERT_TRUE(fs::is_regular_file(fs::path(GetProgramFolder()) / "Temp"));
    const fs::path earlier = fs::path(m_outputFolder) / "talk.avi";
    const std::string bytes = "last week's recording of this talk\n";
    std::ofstream(earlier, std::ios::binary) << bytes;
    EXPECT_EQ(FolderPart(WorkFolder()), UsersWorkFolder());
    m_container->Publish();
    CRecorder* recorder = Play();
    ASSERT_TRUE(RunPasses(3));
    StopAndWait(recorder);
    EXPECT_TRUE(m_container->errors.empty());
    EXPECT_EQ(SavedPath(), WorkFolder() + "/talk.avi");
    EXPECT_TRUE(Probe(SavedPath()).ok);
    EXPECT_FALSE(fs::exists(m_outputFolder + "/" + kRawCaptureFileName));
    EXPECT_EQ(testsupport::FileContents(earlier), bytes);
    EXPECT_TRUE(fs::is_regular_file(fs::path(GetProgramFolder()) / "Temp"));
}

using BlockedWorkFolderSaveTest = RecorderFixture;

TEST_F(BlockedWorkFolderSaveTest, TwoSavesWithoutSoundAndOneWithKeepTheEarlierRecording) {
    if (!InBlockedRun()) GTEST_SKIP() << "runs beside a file named Temp only";
    const fs::path earlier = fs::path(m_outputFolder) / "talk.avi";
    const std::string bytes = "last week's recording of this talk\n" + std::string(4096, 'v');
    std::ofstream(earlier, std::ios::binary) << bytes;
    CRegSettings settings;
    CRecorder* recorder = CRecorder::GetInstance();
    ASSERT_NE(recorder, nullptr);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const bool sound = round == 2;
        settings.WriteString(kSectionFileProperties, "AVIFileName", earlier.string());
        g_recording.AudioMode.store(sound);
        recorder->m_strVideoPath = WorkFolderFile(earlier.string(), kRawCaptureFileName);
        recorder->m_strAudioPath = WorkFolderFile(earlier.string(), kSoundTrackFileName);
        std::ofstream(recorder->m_strVideoPath) << "no video in it";
        std::ofstream(recorder->m_strAudioPath) << "no sound in it";
        // Without sound the capture is moved; with it the merge finds no video (-6).
        EXPECT_EQ(recorder->SaveAVI(), sound ? -6 : 0);
        EXPECT_EQ(FolderPart(FolderPart(SavedPath())), UsersWorkFolder());
        EXPECT_EQ(testsupport::FileContents(earlier), bytes);
        std::error_code ec;
        fs::remove(SavedPath(), ec);
    }
    g_recording.AudioMode.store(false);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_outputFolder)) ++files;
    EXPECT_EQ(files, 1u);
}

// No container window at all: the thread ends with -2 (there is no one to show it to).
using NoContainerTest = RecorderFixture;

TEST_F(NoContainerTest, ThreadEndsWhenTheContainerIsMissing) {
    platform::DebugCapture debug;
    auto event = std::make_shared<platform::ManualResetEvent>(kDlgPositionedEventName, true);
    g_recording.g_hDlgPositionedEvent.Set(event);
    CRecorder::GetInstance()->StartOrResume();
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(debug.Contains("RecordAVIThread : Ppt Window Not Found"));
    EXPECT_TRUE(debug.Contains("* Thread ended: RecordVideo Failed.\n"));
    EXPECT_TRUE(g_recording.CaptureFinished.load());
    EXPECT_FALSE(g_recording.RecordingActive.load());
}

}   // namespace
