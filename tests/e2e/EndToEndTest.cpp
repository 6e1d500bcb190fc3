// Velmora as a user meets it, end to end: the program started with a home, a settings file and a
// runtime folder of its own on a private display, the wizard walked by keys with the file dialog
// typed into, the show recorded by the container (with a real-time microphone: a sound server's
// null sink fed with a tone), and the progress dialog moving or converting the recording with
// the real ffmpeg. Each video is read back whole: every frame, the sound, the container format,
// and the settings the run left behind.

#include "EndToEndSupport.h"

#include <X11/Xlib.h>

using namespace e2etest;

namespace {

// The deck's own timings, recorded automatically, with sound, kept as AVI: every frame shows the
// right slide at the right time, and the sound is the tone, as long as the picture.
TEST_F(EndToEndTest, TimedDeckWithSoundAsAvi) {
    const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue, kYellow};
    const fs::path deck = ColourDeck(colours, 2.0);
    ASSERT_FALSE(deck.empty());

    testsupport::PrivateSoundServer server;
    testsupport::PrivateAlsaConfig alsa(testsupport::PrivateAlsaConfig::PulsePcm(
        "!default", server.Socket().string(), testsupport::PrivateSoundServer::kMonitor, "Null sink"));
    const fs::path tone = MakeTone(m_work, 120);
    ASSERT_FALSE(tone.empty());
    server.Play(tone);
    RecordingSettings settings{1, 2, 640, 480, 10};
    settings.sound = true;
    PresetSettings(Registry(), settings);
    const WalkResult result = Walk(deck, {{"ALSA_CONFIG_PATH", Env("ALSA_CONFIG_PATH")}});
    server.StopPlaying();
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.video, deck.parent_path() / "Colours.avi");
    EXPECT_EQ(FormatName(result.video), "avi");

    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 640);
    EXPECT_EQ(video->height, 480);
    EXPECT_DOUBLE_EQ(video->frameRate, 10.0);
    const ColourRuns runs = ColourSequence(*video, colours);
    ASSERT_EQ(runs.sequence, (std::vector<int>{0, 1, 2, 3})) << result.log;
    EXPECT_LE(runs.unmatchedBetween, 2u);
    EXPECT_LE(runs.firstSlideFrame, 10u) << "frames before the first slide";
    // The slides between the first and the last stay for their two seconds (20 frames).
    for (std::size_t i = 1; i + 1 < runs.lengths.size(); ++i)
        EXPECT_NEAR(double(runs.lengths[i]), 20.0, 4.0) << "slide " << i;

    const double pictureSeconds = video->frames.size() / video->frameRate;
    const SoundCheck sound = ReadSound(result.video, m_work);
    ASSERT_TRUE(sound.ok) << "no sound stream in " << result.video;
    EXPECT_NEAR(sound.seconds, pictureSeconds, 0.25) << "sound as long as the picture";
    EXPECT_NEAR(testsupport::SoundSeconds(result.video.string()), pictureSeconds, 0.25);
    // An eighth of full scale, mixed down to mono: about 0.03 root mean square.
    EXPECT_GT(sound.rms, 0.015) << "the tone, not silence";
    EXPECT_NEAR(sound.frequency, 440.0, 10.0);
    // What the run stored, for the next run to preset the wizard with.
    StoredSettings stored(Registry());
    EXPECT_EQ(stored.String(kSectionAVSettings, "OutputFileName"), result.video.string());
    EXPECT_EQ(fs::path(stored.String(kSectionFileProperties, "PPTFileName")), deck);
    EXPECT_EQ(stored.String(kSectionAVSettings, "OutputFormat"), "AVI");
    EXPECT_EQ(stored.Number(kSectionPPTSettings, "SlideShowCaptureMode"), 1);
    EXPECT_EQ(stored.Number(kSectionAVSettings, "CaptureSound"), 1);
    EXPECT_EQ(stored.Number(kSectionAVSettings, "FrameRate"), 10);
    EXPECT_EQ(stored.Number(kSectionAVSettings, "ResolutionWidth"), 640);
    EXPECT_EQ(stored.Number(kSectionAVSettings, "ResolutionHeight"), 480);
    EXPECT_EQ(stored.Number(kSectionFinish, "RecordAutomatically"), 1);
    // The intermediate recording is gone from the work folder once moved into place, and with it
    // the recording's private folder: nothing is left there.
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(m_program.parent_path() / "Temp", ec))
        ADD_FAILURE() << "left in the work folder: " << entry.path();
}

// Every few seconds, without sound, converted to MP4 by ffmpeg: the frames of the MP4 show each
// slide for its interval.
TEST_F(EndToEndTest, EveryTwoSecondsWithoutSoundAsMp4) {
    const std::vector<std::uint32_t> colours = {kBlue, kYellow, kRed};
    const fs::path deck = ColourDeck(colours);
    ASSERT_FALSE(deck.empty());
    RecordingSettings settings{2, 2, 640, 480, 10};
    settings.format = "MP4";
    PresetSettings(Registry(), settings);
    const WalkResult result = Walk(deck);
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.video, deck.parent_path() / "Colours.mp4");
    EXPECT_NE(FormatName(result.video).find("mp4"), std::string::npos) << FormatName(result.video);
    EXPECT_TRUE(testsupport::ProbeStream(result.video.string(), "a:0").empty()) << "a sound track without sound";

    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 640);
    EXPECT_EQ(video->height, 480);
    const ColourRuns runs = ColourSequence(*video, colours);
    ASSERT_EQ(runs.sequence, (std::vector<int>{0, 1, 2})) << result.log;
    EXPECT_LE(runs.unmatchedBetween, 3u);
    EXPECT_NEAR(double(runs.lengths[1]), 2.0 * video->frameRate, 0.4 * video->frameRate);

    StoredSettings stored(Registry());
    EXPECT_EQ(stored.String(kSectionAVSettings, "OutputFileName"), result.video.string());
    EXPECT_EQ(stored.Number(kSectionPPTSettings, "SlideShowCaptureMode"), 2);
    EXPECT_EQ(stored.Number(kSectionPPTSettings, "TimeinSec"), 1);
    EXPECT_EQ(stored.Number(kSectionAVSettings, "CaptureSound"), 0);
}

// By hand: the recording waits for Play; Pause holds the picture out of the video; Play goes on;
// Next slide moves the show; Stop ends it. Kept as MOV.
TEST_F(EndToEndTest, ByHandPlayPausePlayStopAsMov) {
    const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue};
    const fs::path deck = ColourDeck(colours);
    ASSERT_FALSE(deck.empty());
    RecordingSettings settings{3, 2, 640, 480, 10};
    settings.format = "MOV";
    settings.recordAutomatically = false;
    PresetSettings(Registry(), settings);

    std::atomic<bool> clicked{false};
    std::string clicks;
    // When each click was made: each xdotool run takes about as long as the others, so the
    // differences between their ends are the times between the clicks.
    using Clock = std::chrono::steady_clock;
    Clock::time_point played, paused, playedAgain, stopped;
    std::thread user([&] {
        ToolbarClicker toolbar;
        if (!toolbar.WaitForShow(90s)) {
            clicks = "the show did not start";
            return;
        }
        std::this_thread::sleep_for(2s);   // the show is on screen, nothing is recorded yet
        toolbar.Click(0);                  // Play
        played = Clock::now();
        std::this_thread::sleep_for(2s);
        toolbar.Click(3);   // Next slide: the green one
        std::this_thread::sleep_for(2s);
        toolbar.Click(1);   // Pause: three seconds that are not recorded
        paused = Clock::now();
        std::this_thread::sleep_for(1s);
        toolbar.Click(3);   // while paused, the blue slide
        std::this_thread::sleep_for(2s);
        toolbar.Click(0);   // Play
        playedAgain = Clock::now();
        std::this_thread::sleep_for(2s);
        toolbar.Click(2);   // Stop
        stopped = Clock::now();
        clicked = true;
    });
    const WalkResult result = Walk(deck);
    user.join();
    ASSERT_TRUE(clicked) << clicks << "\nthe walk:\n" << result.log;
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.video, deck.parent_path() / "Colours.mov");
    EXPECT_NE(FormatName(result.video).find("mov"), std::string::npos);

    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video);
    const ColourRuns runs = ColourSequence(*video, colours);
    ASSERT_EQ(runs.sequence, (std::vector<int>{0, 1, 2})) << result.log;
    // Two seconds each of red and green (up to the pause), then blue from Play to Stop; the three
    // paused seconds are not in it, and nothing after Stop is: the video lasts as long as the
    // clicks say was recorded, within two frames (and 50 ms for telling when a click arrived).
    const double seconds = video->frames.size() / video->frameRate;
    const double byClicks = std::chrono::duration<double>((paused - played) + (stopped - playedAgain)).count();
    EXPECT_NEAR(seconds, byClicks, 2 / video->frameRate + 0.05) << "recorded seconds" << Lengths(runs);
    for (std::size_t i = 0; i < runs.lengths.size(); ++i)
        EXPECT_NEAR(double(runs.lengths[i]) / video->frameRate, 2.0, 0.7) << "slide " << i << Lengths(runs);

    StoredSettings stored(Registry());
    EXPECT_EQ(stored.Number(kSectionPPTSettings, "SlideShowCaptureMode"), 3);
    EXPECT_EQ(stored.Number(kSectionFinish, "RecordAutomatically"), 0);
}

// A deck written by another program, every second a slide, converted to WMV.
TEST_F(EndToEndTest, RealWorldDeckAsWmv) {
    const fs::path deck = m_work / "bullets.ppt";
    fs::copy_file(testsupport::RealDecks() / "bullets.ppt", deck);
    RecordingSettings settings{2, 1, 800, 600, 10};
    settings.format = "WMV";
    PresetSettings(Registry(), settings);
    const WalkResult result = Walk(deck);
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.video, m_work / "bullets.wmv");
    EXPECT_EQ(FormatName(result.video), "asf");
    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 800);
    EXPECT_EQ(video->height, 600);
    ASSERT_GE(video->frames.size(), 10u);
    // The slide is on screen: most frames are neither blank nor one flat colour.
    std::size_t drawn = 0;
    for (const auto& frame : video->frames) {
        std::size_t differ = 0;
        for (std::size_t i = 3; i < frame.size(); i += 3 * 97)
            if (std::abs(frame[i] - frame[0]) > 40 || std::abs(frame[i + 1] - frame[1]) > 40) ++differ;
        if (differ * 3 * 97 > frame.size() / 100) ++drawn;
    }
    EXPECT_GE(drawn * 2, video->frames.size()) << drawn << " of " << video->frames.size() << " frames show text";
}

// The remaining formats, one run each: ffmpeg makes a file of that container whose frames show
// the two slides in order. At 176x144 (the mobile formats) a 4:3 slide leaves a black band above
// and below, and the low bit rate blurs its edges: there the slide fills 70 % of a frame.
struct FormatCase {
    const char* format;
    const char* extension;
    const char* container;   // part of ffprobe's format_name
    int width, height;
    double share = 0.97;   // of a frame's pixels in the slide's colour
};
class EveryOtherFormat : public EndToEndTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EveryOtherFormat, ShowsBothSlides) {
    const FormatCase& c = GetParam();
    const std::vector<std::uint32_t> colours = {kGreen, kBlue};
    const fs::path deck = ColourDeck(colours);
    ASSERT_FALSE(deck.empty());
    RecordingSettings settings{2, 2, c.width, c.height, 10};
    settings.format = c.format;
    if (c.width == 176) settings.resolution = 1;   // the mobile list's 176x144
    PresetSettings(Registry(), settings);
    const WalkResult result = Walk(deck);
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.video, deck.parent_path() / (std::string("Colours.") + c.extension));
    EXPECT_NE(FormatName(result.video).find(c.container), std::string::npos) << FormatName(result.video);
    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    const ColourRuns runs = ColourSequence(*video, colours, c.share);
    EXPECT_EQ(runs.sequence, (std::vector<int>{0, 1})) << result.log;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EveryOtherFormat,
    ::testing::Values(FormatCase{"MPEG1", "mpg", "mpeg", 320, 240}, FormatCase{"MPEG2", "mpg", "mpeg", 320, 240},
                      FormatCase{"FLV", "flv", "flv", 320, 240}, FormatCase{"3G2", "3g2", "3g2", 176, 144, 0.7},
                      FormatCase{"3GP", "3gp", "3gp", 176, 144, 0.7}, FormatCase{"SWF", "swf", "swf", 320, 240},
                      FormatCase{"ASF", "asf", "asf", 320, 240}),
    [](const ::testing::TestParamInfo<FormatCase>& test) { return std::string("F") + test.param.format; });

// A window over the show during the recording (a notification, another program's window): the
// screen shows it, the video does not.
TEST_F(EndToEndTest, AWindowOverTheShowIsNotRecorded) {
    const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue};
    const fs::path deck = ColourDeck(colours);
    ASSERT_FALSE(deck.empty());
    PresetSettings(Registry(), {2, 2, 640, 480, 10});
    constexpr std::uint32_t kMagenta = 0xFF00FF;
    std::atomic<bool> onScreen{false};
    std::thread popup([&] {
        ToolbarClicker show;
        if (!show.WaitForShow(90s)) return;
        std::this_thread::sleep_for(1s);
        testsupport::XlibDisplay x;
        if (!x.Ok()) return;
        Display* d = x.Get();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = kMagenta;
        const int left = show.X() + 100, top = show.Y() + 100;
        const Window w = XCreateWindow(d, DefaultRootWindow(d), left, top, 300, 200, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(d, w);
        XSync(d, False);
        // It is on the screen, over the show, for three seconds (over a slide change).
        testsupport::XSession screen;
        onScreen = testsupport::WaitFor(
            [&] {
                const auto colour = screen.AreaColour(left + 100, top + 50, 20);
                return colour && testsupport::ColourNear(*colour, kMagenta, 10);
            },
            5s);
        std::this_thread::sleep_for(3s);
        XDestroyWindow(d, w);
        XSync(d, False);
    });
    const WalkResult result = Walk(deck);
    popup.join();
    ASSERT_TRUE(onScreen) << "the window over the show was not seen on the screen";
    ASSERT_TRUE(result.ok) << result.log;
    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video);
    std::size_t withPopup = 0;
    for (const auto& frame : video->frames)
        if (ShareOfColour(frame, kMagenta) > 0.001) ++withPopup;
    EXPECT_EQ(withPopup, 0u) << "frames that show the window over the show";
    const ColourRuns runs = ColourSequence(*video, colours);
    EXPECT_EQ(runs.sequence, (std::vector<int>{0, 1, 2})) << Lengths(runs);
    EXPECT_LE(runs.unmatchedBetween, 2u);
}

// ---- faults ----

// The office goes during the recording: what was recorded is saved and moved into place.
TEST_F(EndToEndTest, OfficeKilledDuringTheRecordingKeepsWhatWasRecorded) {
    const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue, kYellow};
    const fs::path deck = ColourDeck(colours);
    ASSERT_FALSE(deck.empty());
    PresetSettings(Registry(), {2, 3, 640, 480, 10});
    std::thread killer([&] {
        ToolbarClicker show;
        if (!show.WaitForShow(90s)) return;
        std::this_thread::sleep_for(4s);
        for (pid_t pid : testsupport::OfficeProcessesOfThisTest()) kill(pid, SIGKILL);
    });
    const WalkResult result = Walk(deck);
    killer.join();
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.video, deck.parent_path() / "Colours.avi");
    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video);
    const ColourRuns runs = ColourSequence(*video, colours);
    ASSERT_FALSE(runs.sequence.empty());
    EXPECT_EQ(runs.sequence.front(), 0) << "the first slide, recorded before the office went";
    EXPECT_GE(runs.lengths.front(), 20u);
}

// No ffmpeg on the machine: the dialog ends in its error state, and the recording is kept.
TEST_F(EndToEndTest, WithoutFfmpegTheRecordingIsKept) {
    const fs::path deck = ColourDeck({kRed, kGreen});
    ASSERT_FALSE(deck.empty());
    RecordingSettings settings{2, 2, 320, 240, 10};
    settings.format = "MP4";
    PresetSettings(Registry(), settings);
    const fs::path path = ProgramsWithout(m_dir / "path", {"ffmpeg"});
    WalkResult result;
    {
        FinishPresser finish(m_program);
        result = Walk(deck, {{"PATH", path.string()}});
        EXPECT_TRUE(finish.Pressed()) << "the dialog did not end in a state with Finish";
    }
    EXPECT_FALSE(fs::exists(deck.parent_path() / "Colours.mp4"));
    StoredSettings stored(Registry());
    const fs::path saved = stored.String(kSectionFileProperties, "AVIFileName");
    ASSERT_FALSE(saved.empty()) << result.log;
    ASSERT_TRUE(fs::exists(saved)) << saved << "\n" << result.log;
    auto video = DecodeVideo(saved);
    ASSERT_TRUE(video);
    EXPECT_EQ(ColourSequence(*video, {kRed, kGreen}).sequence, (std::vector<int>{0, 1}));
}

// Velmora killed during the recording: the raw capture it leaves decodes, up to the kill.
TEST_F(EndToEndTest, VelmoraKilledDuringTheRecordingLeavesACaptureThatDecodes) {
    const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue};
    const fs::path deck = ColourDeck(colours);
    ASSERT_FALSE(deck.empty());
    PresetSettings(Registry(), {2, 3, 640, 480, 10});
    std::thread killer([&] {
        ToolbarClicker show;
        if (!show.WaitForShow(90s)) return;
        std::this_thread::sleep_for(5s);
        for (pid_t pid : ProcessesOf(m_program)) kill(pid, SIGKILL);
    });
    Walk(deck);
    killer.join();
    EndOfficesOfThisTest();
    // In the recording's private folder inside the work folder.
    fs::path raw;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(m_program.parent_path() / "Temp", ec))
        if (entry.path().filename() == "~Record.avi") raw = entry.path();
    ASSERT_TRUE(fs::exists(raw)) << "no ~Record.avi in the work folder";
    const auto decoded = testsupport::DecodeVideo(raw.string(), 640, 480);
    ASSERT_EQ(decoded.run.exitCode, 0) << decoded.run.err;
    ASSERT_FALSE(decoded.frames.empty());
    // The first slide, then the second, as far as the capture got.
    VideoFrames frames{640, 480, 10, decoded.frames};
    const ColourRuns runs = ColourSequence(frames, colours);
    ASSERT_GE(runs.sequence.size(), 1u);
    EXPECT_EQ(runs.sequence.front(), 0);
}

// A damaged settings file: kept aside once, a fresh one started, and the program works with its
// defaults (the deck's timings, Play and Stop by hand, the screen's size, AVI); the fresh file
// keeps what the wizard and the recording wrote into it.
TEST_F(EndToEndTest, ADamagedSettingsFileIsSetAsideAndTheProgramRecords) {
    const std::vector<std::uint32_t> colours = {kBlue, kRed};
    const fs::path deck = ColourDeck(colours);   // no timings: the first slide stays
    ASSERT_FALSE(deck.empty());
    {
        std::ofstream damaged(Registry(), std::ios::binary);
        damaged << "SQLite format 3" << std::string(4000, '\x5a');
    }
    std::thread user([&] {
        ToolbarClicker toolbar;
        if (!toolbar.WaitForShow(90s)) return;
        std::this_thread::sleep_for(2s);
        toolbar.Click(0);   // Play
        std::this_thread::sleep_for(3s);
        toolbar.Click(2);   // Stop
    });
    // No player to open the video with at the end (the default is to open it). The walk reads
    // nothing of the settings before the program starts: the program meets the damaged file first.
    WalkOptions walk{m_program, deck, Registry(), m_work / "shots"};
    walk.environment = {{"HOME", m_home.string()},
                        {"XDG_CONFIG_HOME", (m_home / ".config").string()},
                        {"PATH", ProgramsWithout(m_dir / "path", {"xdg-open"}).string()}};
    walk.customSize = false;
    walk.timeoutSeconds = 150;
    const WalkResult result = m_walk = WalkWizard(walk);
    user.join();
    ASSERT_TRUE(result.ok) << result.log;
    // Set aside once, by the program, and the fresh file kept what the wizard wrote into it.
    int setAside = 0;
    for (const auto& entry : fs::directory_iterator(m_work))
        if (entry.path().filename().string().rfind("registry.db.damaged-", 0) == 0 &&
            entry.path().filename().string().find("-wal") == std::string::npos)
            ++setAside;
    EXPECT_EQ(setAside, 1);
    int moved = 0;
    for (std::size_t at = 0; (at = result.log.find("was damaged; moved it", at)) != std::string::npos; ++at) ++moved;
    EXPECT_EQ(moved, 1) << result.log;
    auto video = DecodeVideo(result.video);
    ASSERT_TRUE(video);
    // The default size is the screen's work area: the 4:3 slide leaves a band at each side.
    const ColourRuns runs = ColourSequence(*video, colours, 0.9);
    EXPECT_EQ(runs.sequence, (std::vector<int>{0}));
    EXPECT_GE(runs.lengths.empty() ? 0 : runs.lengths[0] / video->frameRate, 2.0);
    StoredSettings stored(Registry());
    EXPECT_EQ(stored.String(kSectionAVSettings, "OutputFileName"), result.video.string());
    EXPECT_EQ(stored.Number(kSectionPPTSettings, "SlideShowCaptureMode"), 1);
}

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay::InstallForAllTests("1600x1200x24");
    return RUN_ALL_TESTS();
}
