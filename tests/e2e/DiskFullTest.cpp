// The disk of the work folder fills up, end to end: once while the show is recorded, once while
// picture and sound are merged. The work folder (beside the program's copy) is a small file
// system of the test's own; the program is started and walked as a user does, with a real
// office, a real-time microphone and the real ffmpeg. What was recorded must reach the user,
// decodable, and the user must be told what happened, in the program's warning boxes.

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

// Reads and closes the program's warning boxes as a user would: each window of the program named
// "Velmora" is given Ctrl+C (a message box copies its title, text and buttons); a box, so found,
// is closed with Return, which does nothing in the progress dialog.
class WarningReader {
public:
    explicit WarningReader(const fs::path& program)
        : m_thread([this, program] {
              testsupport::XSession session;
              while (!m_stop && session.Ok()) {
                  for (pid_t pid : ProcessesOf(program)) {
                      const auto found = testsupport::Run({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                                           std::to_string(pid), "--name", "^Velmora$"},
                                                          10s);
                      std::istringstream windows(found.out);
                      for (std::string w; windows >> w;) Read(session, w);
                  }
                  std::this_thread::sleep_for(200ms);
              }
          }) {}
    ~WarningReader() { Stop(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    // The text of each box, once, in the order they came.
    std::vector<std::string> Texts() const {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    std::string All() const {
        std::string all;
        for (const std::string& text : Texts()) all += "[" + text + "] ";
        return all;
    }

private:
    void Read(testsupport::XSession& session, const std::string& window) {
        session.ClaimClipboard();
        testsupport::Run({"xdotool", "windowactivate", "--sync", window, "key", "--clearmodifiers", "ctrl+c"}, 10s);
        std::optional<std::string> copied;
        testsupport::WaitFor([&] { return (copied = session.ClipboardText(1000)).has_value(); }, 2s);
        // "---\nVelmora\n---\n<text>\n---\nOK\n---\n"
        const std::string separator = "---------------------------\n";
        if (!copied || copied->rfind(separator, 0) != 0) return;
        const std::size_t titleEnd = copied->find(separator, separator.size());
        if (titleEnd == std::string::npos) return;
        const std::size_t textStart = titleEnd + separator.size();
        const std::size_t textEnd = copied->find("\n" + separator, textStart);
        if (textEnd == std::string::npos) return;
        const std::string text = copied->substr(textStart, textEnd - textStart);
        {
            std::lock_guard lock(m_mutex);
            if (std::find(m_texts.begin(), m_texts.end(), text) == m_texts.end()) m_texts.push_back(text);
        }
        testsupport::Run({"xdotool", "windowactivate", "--sync", window, "key", "--clearmodifiers", "Return"}, 10s);
    }

    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::thread m_thread;
};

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
    const auto run = testsupport::Run({"ffmpeg", "-v", "error", "-xerror", "-i", media.string(), "-f", "null", "-"}, 120s);
    return run.exitCode == 0 ? run.err : "exit " + std::to_string(run.exitCode) + ": " + run.err;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Names(const std::vector<fs::path>& files) {
    std::string names;
    for (const fs::path& file : files) names += file.filename().string() + " ";
    return names;
}

#ifdef VELMORA_E2E_SOUND_SERVER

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
        WarningReader reader(m_program);
        WalkResult result = Walk(deck, {{"ALSA_CONFIG_PATH", Env("ALSA_CONFIG_PATH")}});
        reader.Stop();
        m_server.StopPlaying();
        m_warnings = reader.Texts();
        m_allWarnings = reader.All();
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
};

// The disk fills a few seconds into an 8 s show: the recording stops there, what was recorded
// (picture and sound) reaches the user and decodes, and the user is told why it ends early.
TEST_F(DiskFullTest, FillingWhileRecordingKeepsWhatWasRecordedAndSaysSo) {
    const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue, kYellow};
    const fs::path deck = ColourDeck(colours);
    ASSERT_FALSE(deck.empty());
    RecordingSettings settings{2, 2, 640, 480, 10};
    settings.sound = true;
    PresetSettings(Registry(), settings);
    // The raw capture's header (about 70 KiB) and some 3 s of sound (176 KB/s).
    Prepare(640 * 1024);
    if (IsSkipped()) return;
    const WalkResult result = WalkAnsweringWarnings(deck);
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.video, deck.parent_path() / "Colours.avi");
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
    if (apart) EXPECT_EQ(apart->video, result.video) << m_allWarnings;
    ASSERT_TRUE(fs::exists(sound)) << sound << " " << m_allWarnings;
    const SoundCheck check = ReadSound(sound, m_work);
    ASSERT_TRUE(check.ok) << sound;
    EXPECT_GT(check.seconds, 1.5);
    EXPECT_LT(check.seconds, pictureSeconds + 0.5);
    EXPECT_NEAR(check.frequency, 440, 10);

    // Nothing else is left in the work folder but the kept sound track.
    std::vector<fs::path> expected;
    if (apart) expected.push_back(apart->sound);
    EXPECT_EQ(FilesIn(WorkFolder()), expected) << Names(FilesIn(WorkFolder()));
}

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

#endif

}  // namespace
