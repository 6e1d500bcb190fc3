// CRecorder::SaveAVI with real files in the real work folder (the "Temp" folder beside this
// test's private copy): every outcome of the save, what it leaves in the work folder, the names
// it tries, and what it stores as "AVIFileName". Names are made unusable the ways Linux has:
// a folder in place of the file, an immutable file, a read-only bind mount; the disk is filled
// by a small tmpfs over the work folder.

#include "MergeTestSupport.h"

#include "common/RecordingState.h"
#include "common/WorkFolder.h"
#include "platform/debug/DebugOutput.h"
#include "recorder/Recorder.h"
#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "settings/RegSettings.h"
#include "support/FileContents.h"
#include "support/PrivateCopy.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace mergetest;

namespace {

// Makes names unusable and undoes it again, whatever the test's outcome.
class Blockers {
public:
    ~Blockers() { Undo(); }

    // A folder where the file would go: it can be neither created as a file nor replaced.
    void Folder(const std::string& path) {
        fs::create_directory(path);
        WriteText(path + "/inside", "a folder with a file in it\n");
    }
    // A file that cannot be written, replaced or removed (chattr +i); a folder where the file
    // system or our rights do not allow that.
    void Immutable(const std::string& path) {
        WriteText(path, "an older file nobody may touch\n");
        if (SetImmutable(path, true)) {
            m_immutable.push_back(path);
            return;
        }
        fs::remove(path);
        m_fellBack = true;
        Folder(path);
    }
    // A file bound read-only over itself: writing gives EROFS, replacing it EBUSY.
    void ReadOnlyMount(const std::string& path) {
        WriteText(path, "a file on a read-only mount\n");
        if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            m_mounts.push_back(path);
            if (mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0) return;
            umount2(path.c_str(), MNT_DETACH);
            m_mounts.pop_back();
        }
        fs::remove(path);
        m_fellBack = true;
        Folder(path);
    }
    // A tmpfs of `bytes` over a folder (its files out of sight meanwhile); false when mounting
    // is not allowed here.
    bool SmallDisk(const std::string& folder, std::uintmax_t bytes) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
        m_mounts.push_back(folder);
        return true;
    }
    // Whether a blocker had to be a folder instead (no right to set the attribute or mount).
    bool FellBack() const { return m_fellBack; }
    void Undo() {
        for (const std::string& path : m_immutable) SetImmutable(path, false);
        m_immutable.clear();
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
        m_mounts.clear();
    }

private:
    static bool SetImmutable(const std::string& path, bool on) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return ok;
    }
    std::vector<std::string> m_immutable;
    std::vector<std::string> m_mounts;
    bool m_fellBack = false;
};

class SaveAVITest : public testing::Test {
protected:
    void SetUp() override {
        // The recording's private folder inside the work folder beside the program.
        m_work = GetRecordingFolder("/nowhere");
        ASSERT_EQ(FolderPart(m_work), (testsupport::ProgramCopyFolder() / "Temp").string());
        ClearWorkFolder();
        CRegSettings().WriteString(kSectionFileProperties, "AVIFileName", kOutput);
        g_recording.Reset();
        m_dialog.Publish();   // the reset took its handle away
        g_recording.CaptureFrameRate = 10;
        m_recorder = CRecorder::GetInstance();
        ASSERT_NE(m_recorder, nullptr);
        m_recorder->m_strVideoPath = Work("~Record.avi");
        m_recorder->m_strAudioPath = Work("~Record001.wav");
    }
    void TearDown() override {
        // With root's rights every kind of blocker is real.
        if (geteuid() == 0) {
            EXPECT_FALSE(m_blockers.FellBack());
        }
        m_blockers.Undo();
        ClearWorkFolder();
        CRecorder::ReleaseInstance();
    }

    std::string Work(const std::string& name) const { return m_work + "/" + name; }
    void ClearWorkFolder() {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_work, ec)) fs::remove_all(entry.path(), ec);
    }
    std::set<std::string> WorkFolderNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_work)) names.insert(entry.path().filename().string());
        return names;
    }
    std::string StoredName() const { return CRegSettings().ReadString(kSectionFileProperties, "AVIFileName", ""); }

    // A recording of 2 s at 10 fps; with sound, its sound track.
    void Record(bool withSound) {
        ASSERT_TRUE(WriteRawCapture(Work("~Record.avi"), 10, 20));
        m_captureBytes = testsupport::FileContents(Work("~Record.avi"));
        if (withSound) {
            m_samples = WriteSoundTrack(Work("~Record001.wav"), 2.0);
            m_soundBytes = testsupport::FileContents(Work("~Record001.wav"));
            g_recording.AudioMode = true;
        }
    }
    // SaveAVI on a thread of its own while the progress dialog's stand-in handles its messages.
    int Save() {
        return OnCaptureThread([&] { return m_recorder->SaveAVI(); });
    }
    // The merged recording at `path`: both streams, all of them decoded, what was recorded.
    void ExpectMerged(const std::string& path) {
        const auto streams = ProbeStreams(path);
        ASSERT_EQ(streams.size(), 2u) << path;
        EXPECT_EQ(streams[0].type, "video");
        EXPECT_EQ(streams[1].type, "audio");
        EXPECT_EQ(DecodeErrors(path), "");
        EXPECT_EQ(PictureHashes(path).size(), 20u);
        EXPECT_TRUE(SoundSamples(path) == m_samples);
    }

    static constexpr const char* kOutput = "/home/someone/Videos/talk.avi";
    std::string m_work;
    CRecorder* m_recorder = nullptr;
    Blockers m_blockers;
    ProgressWindow m_dialog;
    std::string m_captureBytes, m_soundBytes;
    std::vector<std::uint8_t> m_samples;
};

// ---- without sound -----------------------------------------------------------------------

TEST_F(SaveAVITest, WithoutSoundTheRawCaptureNeverReplacesAFileOfTheSavedName) {
    Record(false);
    WriteText(Work("talk.avi"), "the recording before this one\n");
    platform::DebugCapture debug;
    EXPECT_EQ(Save(), 0);
    EXPECT_EQ(testsupport::FileContents(Work("talk.avi")), "the recording before this one\n");
    EXPECT_EQ(testsupport::FileContents(Work("talk1.avi")), m_captureBytes);
    EXPECT_EQ(WorkFolderNames(), (std::set<std::string>{"talk.avi", "talk1.avi"}));
    EXPECT_EQ(StoredName(), Work("talk1.avi"));
    EXPECT_TRUE(m_dialog.Reports().empty()) << "nothing is merged, nothing reported";
    EXPECT_TRUE(debug.Contains("SAVEAVI --- Audio not present(Without Audio)\n"));
    EXPECT_FALSE(debug.Contains("Merge_Video_And_Sound_File"));
}

TEST_F(SaveAVITest, WithoutSoundNumberedNamesAreTriedUpToFourInAll) {
    Record(false);
    m_blockers.Folder(Work("talk.avi"));
    m_blockers.Immutable(Work("talk1.avi"));
    platform::DebugCapture debug;
    EXPECT_EQ(Save(), 0);
    EXPECT_EQ(testsupport::FileContents(Work("talk2.avi")), m_captureBytes);
    EXPECT_EQ(StoredName(), Work("talk2.avi"));
    EXPECT_FALSE(fs::exists(Work("~Record.avi")));
    EXPECT_EQ(debug.Count("SaveAVI : MoveFile Failed (Without Audio)!"), 2);
    EXPECT_TRUE(debug.Contains("SaveAVI: Retrying with filename " + Work("talk1.avi") + " (Without Audio)"));
    EXPECT_TRUE(debug.Contains("SaveAVI: Retrying with filename " + Work("talk2.avi") + " (Without Audio)"));

    // Every name unusable: the move gives up after the fourth with -10; the capture stays.
    m_blockers.Undo();
    ClearWorkFolder();
    Record(false);
    m_blockers.Folder(Work("talk.avi"));
    m_blockers.Immutable(Work("talk1.avi"));
    m_blockers.ReadOnlyMount(Work("talk2.avi"));
    m_blockers.Folder(Work("talk3.avi"));
    CRegSettings().WriteString(kSectionFileProperties, "AVIFileName", kOutput);
    debug.Clear();
    EXPECT_EQ(Save(), -10);
    EXPECT_EQ(testsupport::FileContents(Work("~Record.avi")), m_captureBytes);
    EXPECT_EQ(WorkFolderNames(),
              (std::set<std::string>{"~Record.avi", "talk.avi", "talk1.avi", "talk2.avi", "talk3.avi"}));
    EXPECT_EQ(StoredName(), kOutput);
    EXPECT_EQ(debug.Count("SaveAVI:Unable to create new file, Error No :"), 4);
    EXPECT_FALSE(debug.Contains("talk4.avi"));
}

// ---- with sound ----------------------------------------------------------------------------

TEST_F(SaveAVITest, MergedRecordingTakesAFreeNameAndBothIntermediatesGo) {
    Record(true);
    WriteText(Work("talk.avi"), "the recording before this one\n");
    platform::DebugCapture debug;
    EXPECT_EQ(Save(), 0);
    // Not this recording's file: neither truncated nor replaced.
    EXPECT_EQ(testsupport::FileContents(Work("talk.avi")), "the recording before this one\n");
    ExpectMerged(Work("talk1.avi"));
    EXPECT_EQ(WorkFolderNames(), (std::set<std::string>{"talk.avi", "talk1.avi"}));
    EXPECT_EQ(StoredName(), Work("talk1.avi"));
    const auto& reports = m_dialog.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().percent, 0u);
    EXPECT_EQ(reports.back().percent, 100u);
    EXPECT_TRUE(debug.Contains("SAVEAVI --- Audio present\n"));
    EXPECT_TRUE(debug.Contains("CRecorder::SaveAVI() Merge_Video_And_Sound_File will start now.\n"));
    EXPECT_TRUE(debug.Contains("CRecorder::SaveAVI( ) result==0\n"));
}

TEST_F(SaveAVITest, AnUnusableNameIsFollowedByTheNextNumber) {
    Record(true);
    m_blockers.ReadOnlyMount(Work("talk.avi"));
    platform::DebugCapture debug;
    EXPECT_EQ(Save(), 0);
    ExpectMerged(Work("talk1.avi"));
    EXPECT_EQ(StoredName(), Work("talk1.avi"));
    EXPECT_EQ(WorkFolderNames(), (std::set<std::string>{"talk.avi", "talk1.avi"}));
    EXPECT_TRUE(debug.Contains("SaveAVI: Retrying with filename " + Work("talk1.avi") + "\n"));
}

TEST_F(SaveAVITest, WhenNoNameCanBeCreatedBothIntermediatesStay) {
    Record(true);
    m_blockers.Immutable(Work("talk.avi"));
    m_blockers.Folder(Work("talk1.avi"));
    m_blockers.ReadOnlyMount(Work("talk2.avi"));
    m_blockers.Folder(Work("talk3.avi"));
    platform::DebugCapture debug;
    EXPECT_EQ(Save(), -10);
    EXPECT_EQ(testsupport::FileContents(Work("~Record.avi")), m_captureBytes);
    EXPECT_EQ(testsupport::FileContents(Work("~Record001.wav")), m_soundBytes);
    EXPECT_EQ(WorkFolderNames(), (std::set<std::string>{"~Record.avi", "~Record001.wav", "talk.avi", "talk1.avi",
                                                        "talk2.avi", "talk3.avi"}));
    EXPECT_EQ(StoredName(), kOutput);
    EXPECT_EQ(debug.Count("SaveAVI:Unable to create new file, Error No :"), 4);
    EXPECT_EQ(debug.Count("SaveAVI: Retrying with filename "), 3);
    EXPECT_TRUE(m_dialog.Reports().empty());
}

TEST_F(SaveAVITest, AnUnreadableRawCaptureEndsWithMinus6AndNothingIsLeft) {
    Record(true);
    WriteText(Work("~Record.avi"), "RIFF....AVI but not a recording");
    platform::DebugCapture debug;
    EXPECT_EQ(Save(), -6);
    EXPECT_TRUE(WorkFolderNames().empty());
    EXPECT_EQ(StoredName(), Work("talk.avi"));
    EXPECT_TRUE(debug.Contains("CRecorder::SaveAVI() result==1\n"));
}

struct SoundCase {
    const char* name;
    const char* sound;   // "missing", "text", "video" (an AVI file with only video)
};

class SaveWithUnusableSound : public SaveAVITest, public testing::WithParamInterface<SoundCase> {};

// The sound track missing or no sound: the video is saved without it, and that is a success.
TEST_P(SaveWithUnusableSound, TheVideoIsSavedWithoutSound) {
    Record(true);
    const std::string sound = GetParam().sound;
    if (sound == "missing") fs::remove(Work("~Record001.wav"));
    if (sound == "text") WriteText(Work("~Record001.wav"), "no sound in here\n");
    if (sound == "video") {
        ASSERT_TRUE(WriteRawCapture(Work("~Record001.wav"), 10, 5));
    }
    platform::DebugCapture debug;
    EXPECT_EQ(Save(), 0);
    EXPECT_EQ(testsupport::FileContents(Work("talk.avi")), m_captureBytes);
    EXPECT_EQ(WorkFolderNames(), std::set<std::string>{"talk.avi"});
    EXPECT_EQ(StoredName(), Work("talk.avi"));
    EXPECT_TRUE(debug.Contains("CRecorder::SaveAVI() (result==2) || (result==4)\n"));
    EXPECT_TRUE(debug.Contains("NO SOUND TRACK"));
}

INSTANTIATE_TEST_SUITE_P(Sound, SaveWithUnusableSound,
                         testing::Values(SoundCase{"Missing", "missing"}, SoundCase{"NotAWavFile", "text"},
                                         SoundCase{"AnAviFileWithoutSound", "video"}),
                         [](const testing::TestParamInfo<SoundCase>& test) { return std::string(test.param.name); });

// The disk fills up while the merged file is written: nothing of it is left, the video is saved
// without sound and the sound track beside it.
TEST_F(SaveAVITest, AFullDiskKeepsVideoAndSoundSeparately) {
    // Both intermediates are made elsewhere, then put on a disk with little room beyond them.
    testsupport::TempDir elsewhere;
    ASSERT_TRUE(WriteRawCapture((elsewhere / "~Record.avi").string(), 10, 20));
    m_samples = WriteSoundTrack((elsewhere / "~Record001.wav").string(), 2.0);
    m_captureBytes = testsupport::FileContents((elsewhere / "~Record.avi").string());
    m_soundBytes = testsupport::FileContents((elsewhere / "~Record001.wav").string());
    const std::uintmax_t room = 128 * 1024;   // less than the merged file needs
    ASSERT_GT(m_captureBytes.size() + m_soundBytes.size(), 2 * room);
    struct rlimit previousLimit {};
    getrlimit(RLIMIT_FSIZE, &previousLimit);
    const bool mounted = m_blockers.SmallDisk(m_work, m_captureBytes.size() + m_soundBytes.size() + room);
    if (geteuid() == 0) {
        EXPECT_TRUE(mounted) << "root could not mount a tmpfs";
    }
    if (!mounted) {
        // Not allowed to mount: a file size limit makes the same write fail (EFBIG) instead.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = previousLimit;
        limit.rlim_cur = std::max(m_captureBytes.size(), m_soundBytes.size()) + room;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        RecordProperty("disk", "file size limit (no tmpfs could be mounted)");
    }
    WriteText(Work("~Record.avi"), m_captureBytes);
    WriteText(Work("~Record001.wav"), m_soundBytes);
    g_recording.AudioMode = true;

    platform::DebugCapture debug;
    const int result = Save();
    if (!mounted) setrlimit(RLIMIT_FSIZE, &previousLimit);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(testsupport::FileContents(Work("talk.avi")), m_captureBytes);
    EXPECT_EQ(testsupport::FileContents(Work("talk.avi.wav")), m_soundBytes);
    EXPECT_EQ(WorkFolderNames(), (std::set<std::string>{"talk.avi", "talk.avi.wav"}));
    EXPECT_EQ(StoredName(), Work("talk.avi"));
    EXPECT_TRUE(debug.Contains("Merge_Video_And_Sound_File : Unable to merge audio and video streams."));
    EXPECT_TRUE(debug.Contains("CRecorder::SaveAVI() result == 5\n"));
    EXPECT_TRUE(debug.Contains(resources::LoadString(resources::IDS_MERGE_FAILED) + Work("talk.avi") + "\n" +
                               Work("talk.avi.wav")));
    ASSERT_FALSE(m_dialog.Reports().empty());
    EXPECT_LT(m_dialog.Reports().back().percent, 100u);
}

}   // namespace
