// The disk of the work folder fills up, end to end: once while the show is recorded, once while
// picture and sound are merged. The work folder (beside the program's copy) is a small file
// system of the test's own; the program is started and walked as a user does, with a real
// office, a real-time microphone and the real ffmpeg. What was recorded must reach the user,
// decodable, and the user must be told what happened, in warning boxes to be closed.

#include "EndToEndSupport.h"

#include "support/SmallDisk.h"

#include <mutex>
#include <set>

using namespace e2etest;

namespace {

const std::string kStoppedText =
    "Unable to write the recording to the disk any more: the disk may be full. The recording was stopped; what was "
    "recorded up to then is saved.";
const std::string kSeparatelyText =
    "Ostrevel is unable to merge the video with audio files. Your video and audio files are saved separately as ";

// Closes the program's warning boxes as a user would, with Return (which does nothing in the
// progress dialog), and counts them: windows of the program named "Velmora" besides the
// progress dialog in its end state. What each box said, the program also writes to its debug
// output ("CWaitDlg : <text>"), which the walk's log holds.
class WarningCloser {
public:
    explicit WarningCloser(const fs::path& program)
        : m_thread([this, program] {
              while (!m_stop) {
                  for (pid_t pid : ProcessesOf(program)) {
                      const auto found = testsupport::Run({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                                           std::to_string(pid), "--name", "^Velmora$"},
                                                          10s);
                      std::istringstream windows(found.out);
                      std::vector<std::string> named;
                      for (std::string w; windows >> w;) named.push_back(w);
                      // One alone is the wizard or the progress dialog: nothing to close.
                      if (named.size() < 2) continue;
                      {
                          std::lock_guard lock(m_mutex);
                          m_seen.insert(named.begin(), named.end());
                      }
                      for (const std::string& w : named)
                          testsupport::Run(
                              {"xdotool", "windowactivate", "--sync", w, "key", "--clearmodifiers", "Return"}, 10s);
                  }
                  std::this_thread::sleep_for(200ms);
              }
          }) {}
    ~WarningCloser() { Stop(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    // Boxes that came (one of the windows seen beside them was the progress dialog).
    std::size_t Boxes() const {
        std::lock_guard lock(m_mutex);
        return m_seen.empty() ? 0 : m_seen.size() - 1;
    }

private:
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::set<std::string> m_seen;
    std::thread m_thread;
};

// The warnings the progress dialog showed, as its debug output tells them (a text may run over
// several lines: up to the next line the program wrote that is not part of it).
std::vector<std::string> WarningsIn(const std::string& log, const std::vector<std::string>& known) {
    std::vector<std::string> found;
    const std::string mark = "CWaitDlg : ";
    for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const std::string rest = log.substr(at + mark.size());
        std::string text = rest.substr(0, rest.find('\n'));
        // string 159's notice: the video's path, a line break, the sound's path.
        if (text.rfind(known[1], 0) == 0) {
            const std::size_t second = rest.find('\n');
            const std::size_t end = rest.find('\n', second + 1);
            text = rest.substr(0, end);
        }
        found.push_back(text);
    }
    return found;
}

// The paths string 159's notice names: the video, then the kept sound track.
struct KeptApart {
    fs::path video, sound;
};
std::optional<KeptApart> SeparatelyNotice(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        if (text.rfind(kSeparatelyText, 0) != 0) continue;
        const std::string paths = text.substr(kSeparatelyText.size());
        const std::size_t newline = paths.find('\n');
        if (newline == std::string::npos) continue;
        return KeptApart{paths.substr(0, newline), paths.substr(newline + 1)};
    }
    return std::nullopt;
}

// Decodes the whole file and reports any error ffmpeg meets on the way.
std::string DecodeErrors(const fs::path& media) {
    const auto run =
        testsupport::Run({"ffmpeg", "-v", "error", "-xerror", "-i", media.string(), "-f", "null", "-"}, 120s);
    return run.exitCode == 0 ? run.err : "exit " + std::to_string(run.exitCode) + ": " + run.err;
}

// The files in the work folder, also those in the recording's private folder inside it.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (!entry.is_directory(ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Names(const std::vector<fs::path>& files) {
    std::string names;
    for (const fs::path& file : files) names += file.filename().string() + " ";
    return names;
}

class DiskFullTest : public EndToEndTest {
protected:
    // The work folder, beside the program's copy, on a disk of that many bytes; a microphone
    // that hears a 440 Hz tone.
    void Prepare(std::size_t diskBytes) {
        m_disk = std::make_unique<testsupport::SmallDisk>(WorkFolder(), diskBytes);
        if (!m_disk->Mounted()) GTEST_SKIP() << "no small disk here: " << m_disk->Why();
        m_alsa = std::make_unique<testsupport::PrivateAlsaConfig>(testsupport::PrivateAlsaConfig::PulsePcm(
            "!default", m_server.Socket().string(), testsupport::PrivateSoundServer::kMonitor, "Null sink"));
        const fs::path tone = MakeTone(m_work, 120);
        ASSERT_FALSE(tone.empty());
        m_server.Play(tone);
    }
    fs::path WorkFolder() const { return m_program.parent_path() / "Temp"; }

    WalkResult WalkAnsweringWarnings(const fs::path& deck) {
        WarningCloser closer(m_program);
        WalkResult result = Walk(deck, {{"ALSA_CONFIG_PATH", Env("ALSA_CONFIG_PATH")}});
        closer.Stop();
        m_server.StopPlaying();
        m_warnings = WarningsIn(result.log, {kStoppedText, kSeparatelyText});
        m_boxes = closer.Boxes();
        for (const std::string& text : m_warnings) m_allWarnings += "[" + text + "] ";
        // Each warning was a box the user had to close.
        EXPECT_EQ(m_boxes, m_warnings.size()) << m_allWarnings;
        return result;
    }

    // The sound track kept apart: the tone, for about that many seconds.
    void ExpectTheTone(const fs::path& sound, double seconds) {
        const SoundCheck check = ReadSound(sound, m_work);
        ASSERT_TRUE(check.ok) << sound;
        EXPECT_NEAR(check.seconds, seconds, 0.5);
        EXPECT_GT(check.rms, 0.015);
        EXPECT_NEAR(check.frequency, 440, 10);
        EXPECT_EQ(DecodeErrors(sound), "");
    }

    testsupport::PrivateSoundServer m_server;
    std::unique_ptr<testsupport::PrivateAlsaConfig> m_alsa;
    std::unique_ptr<testsupport::SmallDisk> m_disk;
    std::vector<std::string> m_warnings;
    std::string m_allWarnings;
    std::size_t m_boxes = 0;
};

// The disk fills a few seconds into an 8 s show: the recording stops there, what was recorded
// (picture and sound) reaches the user, moved or converted, and decodes, and the user is told why
// it ends early.
struct OutputCase {
    const char* format;
    const char* extension;
};
class FillingWhileRecording : public DiskFullTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(FillingWhileRecording, KeepsWhatWasRecordedAndSaysSo) {
    const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue, kYellow};
    const fs::path deck = ColourDeck(colours);
    ASSERT_FALSE(deck.empty());
    RecordingSettings settings{2, 2, 640, 480, 10};
    settings.sound = true;
    settings.format = GetParam().format;
    PresetSettings(Registry(), settings);
    // The raw capture's header (about 70 KiB) and some 3 s of sound (176 KB/s).
    Prepare(640 * 1024);
    if (IsSkipped()) return;
    const WalkResult result = WalkAnsweringWarnings(deck);
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.video, deck.parent_path() / (std::string("Colours.") + GetParam().extension));
    EXPECT_NE(std::find(m_warnings.begin(), m_warnings.end(), kStoppedText), m_warnings.end()) << m_allWarnings;

    // The picture as far as the recording got: the first slide from the start, then at most
    // the second; well short of the whole show.
    EXPECT_EQ(DecodeErrors(result.video), "");
    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video) << result.log;
    const ColourRuns runs = ColourSequence(*video, colours);
    ASSERT_FALSE(runs.sequence.empty()) << result.log;
    EXPECT_EQ(runs.sequence.front(), 0) << Lengths(runs);
    EXPECT_LE(runs.sequence.size(), 2u) << Lengths(runs);
    EXPECT_GE(runs.lengths.front(), 10u) << Lengths(runs);
    const double pictureSeconds = double(video->frames.size()) / video->frameRate;
    EXPECT_LT(pictureSeconds, 6.0);

    // The sound up to the failing write: in the video, or kept beside it when there was no room
    // to merge (and then the user is told where).
    const auto apart = SeparatelyNotice(m_warnings);
    const fs::path sound = apart ? apart->sound : result.video;
    if (apart) {
        EXPECT_EQ(apart->video, result.video) << m_allWarnings;
    }
    ASSERT_TRUE(fs::exists(sound)) << sound << " " << m_allWarnings;
    const SoundCheck check = ReadSound(sound, m_work);
    ASSERT_TRUE(check.ok) << sound;
    EXPECT_GT(check.seconds, 1.5);
    // The picture may end up to a second earlier: the repeats of a still picture are stored with
    // the next new one or after a second, and the full disk takes neither.
    EXPECT_LT(check.seconds, pictureSeconds + 1.5);
    EXPECT_NEAR(check.frequency, 440, 10) << check.seconds << " s, rms " << check.rms << "\n" << result.log;

    // Nothing else is left in the work folder but the kept sound track.
    std::vector<fs::path> expected;
    if (apart) expected.push_back(apart->sound);
    EXPECT_EQ(FilesIn(WorkFolder()), expected) << Names(FilesIn(WorkFolder()));
}

INSTANTIATE_TEST_SUITE_P(Outputs, FillingWhileRecording,
                         ::testing::Values(OutputCase{"AVI", "avi"}, OutputCase{"MP4", "mp4"}),
                         [](const ::testing::TestParamInfo<OutputCase>& test) {
                             return std::string(test.param.format);
                         });

// The recording fits the disk, its merge with the sound does not: the picture reaches the user
// whole, the sound is kept in a file of its own that the user is told of, and no half-merged
// file is left anywhere.
TEST_F(DiskFullTest, FillingWhileMergingKeepsPictureAndSoundApartAndSaysSo) {
    const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue, kYellow};
    const fs::path deck = ColourDeck(colours);
    ASSERT_FALSE(deck.empty());
    RecordingSettings settings{2, 2, 640, 480, 10};
    settings.sound = true;
    PresetSettings(Registry(), settings);
    // About 9 s are recorded: some 1.6 MB of sound and a little picture. The disk holds that once,
    // not twice.
    Prepare(2560 * 1024);
    if (IsSkipped()) return;
    const WalkResult result = WalkAnsweringWarnings(deck);
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.video, deck.parent_path() / "Colours.avi");
    EXPECT_EQ(std::find(m_warnings.begin(), m_warnings.end(), kStoppedText), m_warnings.end()) << m_allWarnings;
    const auto apart = SeparatelyNotice(m_warnings);
    ASSERT_TRUE(apart) << "no notice of the sound kept apart: " << m_allWarnings << "\n" << result.log;
    EXPECT_EQ(apart->video, result.video);

    // The whole show in the picture, which is the recording itself, not a half-merged file.
    EXPECT_EQ(DecodeErrors(result.video), "");
    const auto streams = testsupport::Run(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", result.video.string()}, 30s);
    EXPECT_EQ(streams.out, "video\n");
    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video);
    const ColourRuns runs = ColourSequence(*video, colours);
    EXPECT_EQ(runs.sequence, (std::vector<int>{0, 1, 2, 3})) << Lengths(runs);
    const double pictureSeconds = double(video->frames.size()) / video->frameRate;

    // The sound, whole, where the notice says.
    ASSERT_TRUE(fs::exists(apart->sound)) << apart->sound;
    ExpectTheTone(apart->sound, pictureSeconds);
    EXPECT_EQ(FilesIn(WorkFolder()), std::vector<fs::path>{apart->sound}) << Names(FilesIn(WorkFolder()));
}

}   // namespace
