// The recorder's rules that need no screen: work folder, path parts, capture size, caption
// match, settings guards, default output location, the save step and the single recorder.

#include "RecorderTestMode.h"
#include "RecorderTestSupport.h"

#include "common/WorkFolder.h"
#include "platform/debug/DebugOutput.h"
#include "recorder/CaptureWindows.h"
#include "recorder/DefaultOutputLocation.h"
#include "recorder/Recorder.h"
#include "settings/RegSettings.h"
#include "support/FileContents.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace fs = std::filesystem;
using recordertest::RecorderFixture;

namespace {

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next line runs. An existing file is emptied first. Missing parent folders are not made and a
// failed open goes unreported, so callers create the folder beforehand.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

using testsupport::ScopedEnv;

// Walks GetWorkFolderIn through its order of choice: "Temp" below the program's folder, the user's
// cache folder, the fallback itself, and last the system's temporary folder.
TEST(WorkFolderTest, FolderRules) {
    testsupport::TempDir temp;
    const std::string root = temp.Path().string();
    const std::string fallback = root + "/fallback";
    const std::string userFolder = root + "/cache/velmora/Temp";
    // The expected user folder is built from this value, so the cases stay inside the test's own
    // folder and leave the real cache alone.
    ScopedEnv cache("XDG_CACHE_HOME", root + "/cache");
    fs::create_directories(temp / "prog");
    fs::create_directories(fallback);
    fs::create_directories(temp / "withfile");
    // A plain file takes the name "Temp", so a folder of that name cannot be made beside it
    // although "withfile" itself is usable.
    WriteText(temp / "withfile" / "Temp", "x");
    WriteText(temp / "afile", "x");
    // Each part stays below the usual limit of 255 characters for one name. With the three slashes
    // they add 343 characters to the root, so only the length of the whole path is put to the
    // test.
    const std::string longFolder = root + "/" + std::string(120, 'a') + "/" + std::string(120, 'b') + "/" +
                                   std::string(100, 'c');   // beyond 260 characters
    struct Case {
        std::string program, fallback, expected;
    };
    const Case cases[] = {
        {root + "/prog", fallback, root + "/prog/Temp"},
        {root + "/not/yet/there", fallback, root + "/not/yet/there/Temp"},   // parents made too
        {longFolder, fallback, longFolder + "/Temp"},
        // The program's folder cannot take the files (an installed copy): the user's own, never
        // the output folder, which holds the user's files.
        {"", fallback, userFolder},
        {root + "/withfile", fallback, userFolder},      // "Temp" is a file
        {root + "/afile/below", fallback, userFolder},   // cannot be made
        {root + "/afile/below", root + "/no/such/folder", userFolder},
        {"", "", userFolder},   // never the root folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " | " + c.fallback);
        EXPECT_EQ(GetWorkFolderIn(c.program, c.fallback), c.expected);
    }
    // The returned text alone would not prove that the folder was made, so the longest one is
    // looked up on disk.
    EXPECT_TRUE(fs::is_directory(longFolder + "/Temp"));
    // Asked again: the folder exists already.
    EXPECT_EQ(GetWorkFolderIn(root + "/prog", fallback), root + "/prog/Temp");
    // Not even the user's folder can be made: the fallback, then the system's temporary folder.
    ScopedEnv blocked("XDG_CACHE_HOME", root + "/afile");
    // The cache path is now a plain file, so nothing can be made below it. The fallback comes back
    // as it stands, with no "Temp" added.
    EXPECT_EQ(GetWorkFolderIn("", fallback), fallback);
    EXPECT_EQ(GetWorkFolderIn("", ""), fs::temp_directory_path().string());
}

// The recording folder is remembered between calls but checked again on each request: a folder
// whose mode has changed is given up for a new one.
TEST(WorkFolderTest, TheRecordingsFilesAreInAPrivateFolderOfItsOwn) {
    testsupport::TempDir temp;
    const std::string own = (temp / "shared").string();
    ScopedEnv job("VELMORA_WORK_FOLDER", own);
    fs::create_directories(own);
    // Sets the mode exactly, whereas the mode from create_directories is narrowed by the umask.
    // The parent is thus open to all while the folder made inside it must not be.
    fs::permissions(own, fs::perms::all);   // a folder anybody may write, as /tmp is
    const std::string folder = GetRecordingFolder("/elsewhere");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(FolderPart(folder), own);
    // lstat looks at the entry itself. With stat, a symbolic link to a folder would pass the
    // directory check below.
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits, leaving the permissions: everything for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(GetRecordingFolder("/elsewhere"), folder);   // the same for the whole recording
    // The folder of the output file, "/out", has no influence here; the file is placed in the
    // recording folder already in use.
    EXPECT_EQ(WorkFolderFile("/out/talk.avi", kRawCaptureFileName), folder + "/" + kRawCaptureFileName);
    // Opened up (or replaced by someone else's link): not ours any more, a fresh one.
    chmod(folder.c_str(), 0777);
    const std::string fresh = GetRecordingFolder("/elsewhere");
    // A different path shows that the opened folder is abandoned, not merely set back to 0700,
    // since others could have put files in it meanwhile.
    EXPECT_NE(fresh, folder);
    EXPECT_EQ(FolderPart(fresh), own);
    // Empty once delivered: it goes.
    RemoveRecordingFolderIfEmpty();
    // The removal takes no argument and so works on the remembered folder, here the second one,
    // into which the test has put no file.
    EXPECT_FALSE(fs::exists(fresh));
}

// VELMORA_WORK_FOLDER goes before the program's folder. It is used as given, without "Temp" below
// it, and missing parents such as "job" are made.
TEST(WorkFolderTest, AProcessOfABatchRunHasAFolderOfItsOwn) {
    testsupport::TempDir temp;
    const std::string own = (temp / "job/work").string();
    {
        // The inner block ends this setting before the unusable values are tried.
        ScopedEnv job("VELMORA_WORK_FOLDER", own);
        EXPECT_EQ(GetWorkFolder("/elsewhere"), own);
        EXPECT_TRUE(fs::is_directory(own));
        // The file lies two levels down: the first FolderPart takes off the file name, the second
        // the private recording folder, which leaves the work folder.
        EXPECT_EQ(FolderPart(FolderPart(WorkFolderFile("/out/talk.avi", kRawCaptureFileName))), own);
    }
    // Only an absolute folder that can be used counts; else the usual rule.
    WriteText(temp / "afile", "x");
    for (const std::string& unusable : {std::string("relative/work"), (temp / "afile").string()}) {
        ScopedEnv job("VELMORA_WORK_FOLDER", unusable);
        // The expected folder is worked out by the same rule instead of being written down,
        // because it depends on whether the program's folder can be written on the machine running
        // the test.
        EXPECT_EQ(GetWorkFolder(""), GetWorkFolderIn(GetProgramFolder(), "")) << unusable;
    }
}

TEST(WorkFolderTest, ProgramFolderIsTheExecutablesFolder) {
    const std::string folder = GetProgramFolder();
    // An empty folder must stop the test here: joined with the file name it would give a relative
    // path, which could exist by chance in the current folder.
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::exists(fs::path(folder) / "velmora_recorder_tests"));
}

TEST(WorkFolderTest, PathParts) {
    struct Case {
        std::string path, folder, file;
    };
    // The split is at the last slash, which belongs to neither part, except that a file directly
    // below the root keeps "/" as its folder. Without a slash the folder is empty; with a slash at
    // the end the file is empty.
    const Case cases[] = {
        {"/a/b/talk.avi", "/a/b", "talk.avi"},
        {"/talk.avi", "/", "talk.avi"},
        {"talk.avi", "", "talk.avi"},
        {"/a/b/", "/a/b", ""},
        {"", "", ""},
        {"/a/Ostrevel", "/a", "Ostrevel"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(FileNamePart(c.path), c.file) << c.path;
    }
}

TEST(CaptureSizeTest, EachSideCutToAMultipleOfFour) {
    struct Case {
        platform::RECT rect;
        int width, height;
    };
    // The rectangles are left, top, right, bottom. {64, 64, 385, 307} measures 321 by 243 and is
    // cut to 320 by 240; {10, 10, 13, 17} measures 3 by 7 and gives 0 by 4. The reversed one
    // measures -5 each way and gives 0, not a negative multiple of four.
    const Case cases[] = {
        {{0, 0, 320, 240}, 320, 240}, {{64, 64, 385, 307}, 320, 240}, {{10, 10, 13, 17}, 0, 4},
        {{-3, -3, 5, 5}, 8, 8},       {{10, 10, 5, 5}, 0, 0},         {{0, 0, 1923, 1081}, 1920, 1080},
    };
    for (const Case& c : cases) {
        const CaptureSize size = GetCaptureSize(c.rect);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(CaptureWindowsTest, CaptionComparedWithoutCase) {
    EXPECT_TRUE(IsSlideShowCaption("Velmora - SlideShow ActiveX"));
    EXPECT_TRUE(IsSlideShowCaption("VELMORA - slideshow activex"));
    // One space too many at the end: the whole caption has to match, not just its beginning.
    EXPECT_FALSE(IsSlideShowCaption("Velmora - SlideShow ActiveX "));
    EXPECT_FALSE(IsSlideShowCaption("Velmora - SlideShow"));
    EXPECT_FALSE(IsSlideShowCaption(""));
}

using CaptureSettingsTest = RecorderFixture;

TEST_F(CaptureSettingsTest, FrameRateAndQualityStayUsable) {
    struct Case {
        std::int32_t storedRate, rate, storedQuality, quality, mouse;
        bool mouseCapture;
    };
    // A rate below 1 falls back to the default 5, not to the nearest valid rate, while 5000 is cut
    // to 1000. Quality is held between 0 and 100, so -1 gives 0 and 150 gives 100. Any mouse value
    // but 0 counts as on, as 2 shows.
    const Case cases[] = {
        {5, 5, 80, 80, 0, false},    {30, 30, 100, 100, 1, true}, {0, 5, -1, 0, 2, true},
        {-3, 5, 150, 100, 0, false}, {1, 1, 0, 0, 0, false},      {5000, 1000, 80, 80, 0, false},
    };
    CRegSettings settings;
    CRecorder* recorder = CRecorder::GetInstance();
    ASSERT_NE(recorder, nullptr);
    for (const Case& c : cases) {
        settings.WriteNumber(kSectionAVSettings, "FrameRate", c.storedRate);
        settings.WriteNumber(kSectionAVSettings, "QualityFactor", c.storedQuality);
        settings.WriteNumber(kSectionPPTSettings, "MouseCapture", c.mouse);
        // One load refreshes both places: rate and quality go to the shared g_recording, the mouse
        // setting is asked from the recorder.
        recorder->LoadCaptureSettings();
        EXPECT_EQ(g_recording.CurrentFrameRate.load(), c.rate) << c.storedRate;
        EXPECT_EQ(g_recording.CurrentQuality.load(), c.quality) << c.storedQuality;
        EXPECT_EQ(recorder->MouseCapture(), c.mouseCapture);
    }
    // Defaults when nothing is stored.
    setenv("VELMORA_REGISTRY", (m_temp->Path() / "empty.db").c_str(), 1);
    // The last case left rate 1000, quality 80 and no mouse capture. The rate therefore shows that
    // a load without stored values writes the defaults and does not keep what was there.
    recorder->LoadCaptureSettings();
    EXPECT_EQ(g_recording.CurrentFrameRate.load(), 5);
    EXPECT_EQ(g_recording.CurrentQuality.load(), 80);
    EXPECT_FALSE(recorder->MouseCapture());
}

TEST_F(CaptureSettingsTest, PauseAndStopOnlyTouchTheFlags) {
    CRecorder* recorder = CRecorder::GetInstance();
    recorder->StopRecording();   // nothing running: nothing changes
    EXPECT_FALSE(g_recording.RecordingActive.load());
    EXPECT_FALSE(g_recording.RecordingPaused.load());
    // The flag is set by hand, so the recorder behaves as if a recording were running although no
    // thread was started.
    g_recording.RecordingActive.store(true);
    recorder->PauseRecording();
    EXPECT_TRUE(g_recording.RecordingPaused.load());
    recorder->StartOrResume();   // resumes, starts nothing
    EXPECT_FALSE(g_recording.RecordingPaused.load());
    EXPECT_EQ(recorder->m_nThreadStarted.load(), 0);
    // Paused once more, so that the stop has both flags to clear.
    recorder->PauseRecording();
    recorder->StopRecording();
    EXPECT_FALSE(g_recording.RecordingPaused.load());
    EXPECT_FALSE(g_recording.RecordingActive.load());
}

TEST(DefaultOutputLocationTest, VideosFolderOfTheUser) {
    testsupport::TempDir home;
    ScopedEnv setHome("HOME", home.Path().string());
    // Unset, so that the configuration is looked for in .config below the HOME set above.
    ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(GetVideosFolder(), (home / "Videos").string());

    fs::create_directories(home / ".config");
    struct Case {
        std::string line, expected;
    };
    // Blanks before the name are accepted and $HOME is replaced. A commented line, a relative path
    // and the bare home folder lead back to "Videos".
    const Case cases[] = {
        {"XDG_VIDEOS_DIR=\"$HOME/Films\"", (home / "Films").string()},
        {"  XDG_VIDEOS_DIR=\"/srv/media\"", "/srv/media"},
        {"XDG_VIDEOS_DIR=\"$HOME/\"", (home / "Videos").string()},   // switched off: the home folder
        {"XDG_VIDEOS_DIR=\"relative\"", (home / "Videos").string()},
        {"# XDG_VIDEOS_DIR=\"$HOME/Films\"", (home / "Videos").string()},
    };
    for (const Case& c : cases) {
        // The music entry comes first, so the reader has to pass over a line for another folder
        // before it finds the one asked for. Each case replaces the whole file.
        WriteText(home / ".config" / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n" + c.line + "\n");
        EXPECT_EQ(GetVideosFolder(), c.expected) << c.line;
    }

    WriteText(home / ".config" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Films\"\n");
    const std::string location = MakeDefaultOutputLocation();
    // Two fixed folders are added below the videos folder, and the check after this one shows that
    // the missing levels are made as well.
    EXPECT_EQ(location, (home / "Films" / "Halvern" / "Ostrevel").string());
    EXPECT_TRUE(fs::is_directory(location));
}

// Lets two threads release the single recorder at the same moment, twenty times over. The debug
// texts tell how many objects were really destroyed.
TEST(RecorderInstanceTest, ReleaseFromTwoThreadsAtOnceDestroysOnce) {
    platform::DebugCapture debug;
    CRecorder* first = CRecorder::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CRecorder::GetInstance(), first);   // one per process

    for (int round = 0; round < 20; ++round) {
        // In the first round this is still the recorder fetched above, so twenty rounds mean
        // twenty objects, not twenty-one.
        ASSERT_NE(CRecorder::GetInstance(), nullptr);
        std::atomic<int> ready{0};
        auto release = [&ready] {
            // Each thread reports in and then spins until both have done so. Without this meeting
            // point one release could be over before the other thread had begun.
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            CRecorder::ReleaseInstance();
        };
        std::thread a(release), b(release);
        // Both threads must end within the round, because they use its counter by reference.
        a.join();
        b.join();
    }
    EXPECT_EQ(debug.Count("CRecorder::~CRecorder"), 20);
    // Two per round: the thread that finds no recorder left writes this text too, so only the
    // destructor's count above shows that nothing was destroyed twice.
    EXPECT_EQ(debug.Count("CRecorder::ReleaseInstance- Object deleted\n"), 40);
    EXPECT_EQ(debug.Count("ReleaseInstace Started\n"), 40);
    EXPECT_EQ(debug.Count("Caught Exception"), 0);
    // A fresh recorder afterwards, with its thread-started flag clear.
    CRecorder* fresh = CRecorder::GetInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->m_nThreadStarted.load(), 0);
    CRecorder::ReleaseInstance();
}

// ---- the save step ---------------------------------------------------------------------------

class SaveTest : public RecorderFixture {
protected:
    // The base class goes first because the lines after it use WorkFolder(). A failed ASSERT in
    // SetUp makes the framework skip the test's body, so the tests can use m_recorder without
    // checking it.
    void SetUp() override {
        RecorderFixture::SetUp();
        m_recorder = CRecorder::GetInstance();
        ASSERT_NE(m_recorder, nullptr);
        m_raw = fs::path(WorkFolder()) / "~Record.avi";
        // Plain text will do, since the save without sound moves the file and does not look
        // inside. The text also identifies the file after the move.
        WriteText(m_raw, "the raw capture");
        m_recorder->m_strVideoPath = m_raw.string();
    }
    void TearDown() override {
        // The error code keeps a failed removal from throwing out of the clean-up. remove_all is
        // needed because Block leaves folders with content under some of these names.
        std::error_code ec;
        for (const char* name : {"talk.avi", "talk1.avi", "talk2.avi", "talk3.avi", "talk.avi.wav", "Recording.avi",
                                 "~Record.avi", "~Record001.wav"})
            fs::remove_all(fs::path(WorkFolder()) / name, ec);
        RecorderFixture::TearDown();
    }
    // A folder cannot be replaced by moving a file onto its name, and the inner folder keeps it
    // from being empty. This makes a name that is taken and cannot be written.
    void Block(const char* name) { fs::create_directories(fs::path(WorkFolder()) / name / "inside"); }

    // Borrowed: the recorder belongs to CRecorder, and this class does not release it.
    CRecorder* m_recorder = nullptr;
    fs::path m_raw;
};

TEST_F(SaveTest, WithoutSoundMovesTheRawCaptureNeverOverAnOldFile) {
    platform::DebugCapture debug;
    const fs::path taken = fs::path(WorkFolder()) / "talk.avi";
    // With talk.avi present the save has to choose talk1.avi; different texts in the two files
    // show which is which.
    WriteText(taken, "an old recording");
    EXPECT_EQ(m_recorder->SaveAVI(), 0);
    EXPECT_EQ(testsupport::FileContents(taken), "an old recording");
    const fs::path target = fs::path(WorkFolder()) / "talk1.avi";
    EXPECT_EQ(testsupport::FileContents(target), "the raw capture");
    // The raw capture is gone from its old place: it was moved, not copied.
    EXPECT_FALSE(fs::exists(m_raw));
    EXPECT_EQ(SavedPath(), target.string());
    EXPECT_TRUE(debug.Contains("SAVEAVI --- Started\n"));
    EXPECT_TRUE(debug.Contains("SAVEAVI --- Audio not present(Without Audio)\n"));
}

TEST_F(SaveTest, WithoutSoundANameThatCannotBeWrittenIsNumbered) {
    platform::DebugCapture debug;
    Block("talk.avi");
    EXPECT_EQ(m_recorder->SaveAVI(), 0);
    const fs::path target = fs::path(WorkFolder()) / "talk1.avi";
    EXPECT_EQ(testsupport::FileContents(target), "the raw capture");
    EXPECT_EQ(SavedPath(), target.string());
    // Here talk.avi is really tried and fails, and the next text names the file of the second
    // attempt.
    EXPECT_TRUE(debug.Contains("SaveAVI : MoveFile Failed (Without Audio)!"));
    EXPECT_TRUE(debug.Contains("SaveAVI: Retrying with filename " + target.string() + " (Without Audio)"));
}

TEST_F(SaveTest, GivesUpAfterFourNames) {
    for (bool sound : {false, true}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        // Both ways of saving must give up alike, so the round is repeated with the sound flag
        // set. Blocking the same names again does no harm, as the folders may exist already.
        g_recording.AudioMode.store(sound);
        for (const char* name : {"talk.avi", "talk1.avi", "talk2.avi", "talk3.avi"}) Block(name);
        const std::string before = SavedPath();
        // The four names are talk.avi and the numbers 1 to 3. With all of them blocked the save
        // returns -10, keeps the raw capture and leaves the reported path as it was.
        EXPECT_EQ(m_recorder->SaveAVI(), -10);
        EXPECT_TRUE(fs::exists(m_raw));   // nothing lost
        EXPECT_EQ(SavedPath(), before);
    }
    // g_recording outlives this test, so the flag is put back for the tests that follow.
    g_recording.AudioMode.store(false);
}

// The save with sound, on real recordings and sound tracks: SaveAVITest.cpp.

TEST_F(SaveTest, AnAVIFileNameWithoutAFileNameSavesUnderAFixedName) {
    CRegSettings settings;
    // A path ending in a slash has an empty file part, so the setting supplies no name to save
    // under.
    settings.WriteString(kSectionFileProperties, "AVIFileName", m_outputFolder + "/");
    EXPECT_EQ(m_recorder->SaveAVI(), 0);
    EXPECT_EQ(SavedPath(), WorkFolder() + "/Recording.avi");
    EXPECT_EQ(testsupport::FileContents(SavedPath()), "the raw capture");
}

}   // namespace
