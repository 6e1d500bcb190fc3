// The deck's own sounds: what plays when, the mix ffmpeg makes of it (read back with ffmpeg),
// and how a clip's picture is found in the recording.

#include "ClipAlignment.h"
#include "DeckSoundMix.h"
#include "Ffmpeg.h"
#include "support/MediaReaders.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmorabatch;
namespace fs = std::filesystem;

TEST(DeckSoundMix, EachSlidesMediaPlayFromItsMomentToTheNext) {
    const std::map<int, std::vector<SoundPlacement>> media{{1, {{0, 0, "a.wav"}}},
                                                           {3, {{0, 0, "c.wav"}, {0, 0, "clip.mp4", true, true}}}};
    const auto placed = PlaceSlideMedia(media, {{1, 0.0}, {2, 3.0}, {3, 6.2}, {1, 8.0}}, 9.0);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0].file, "a.wav");
    EXPECT_DOUBLE_EQ(placed[0].start, 0.0);
    EXPECT_DOUBLE_EQ(placed[0].end, 3.0);
    EXPECT_EQ(placed[1].file, "c.wav");
    EXPECT_DOUBLE_EQ(placed[1].start, 6.2);
    EXPECT_DOUBLE_EQ(placed[1].end, 8.0);
    EXPECT_TRUE(placed[2].loops && placed[2].picture);
    // A slide shown again plays its media again, up to the end of the picture.
    EXPECT_EQ(placed[3].file, "a.wav");
    EXPECT_DOUBLE_EQ(placed[3].start, 8.0);
    EXPECT_DOUBLE_EQ(placed[3].end, 9.0);
}

// Media a click step starts play from that step's moment while their slide is shown: not
// before, not when the slide is left before the step comes, and each showing by its own step.
TEST(DeckSoundMix, MediaAClickStepStartsPlayFromThatStepsMoment) {
    SoundPlacement narration{0, 0, "narration.wav"}, onClick{0, 0, "click.wav"};
    onClick.clickStep = 2;
    const std::map<int, std::vector<SoundPlacement>> media{{1, {narration, onClick}}, {2, {onClick}}};
    const std::vector<ShownMoment> moments{{1, 0.0}, {1, 1.0, 1}, {1, 2.5, 2}, {2, 3.98, 2}, {2, 4.0},   {3, 6.0},
                                           {1, 7.0}, {1, 7.5, 1}, {2, 8.0},    {1, 9.0},     {1, 9.4, 2}};
    const auto placed = PlaceSlideMedia(media, moments, 12.0);
    std::vector<std::tuple<std::string, double, double>> got;
    for (const SoundPlacement& p : placed) got.emplace_back(p.file.string(), p.start, p.end);
    const std::vector<std::tuple<std::string, double, double>> expected{
        {"narration.wav", 0.0, 4.0},  {"click.wav", 2.5, 4.0},   // at step 2, not at step 1
        {"click.wav", 4.0, 6.0},       // its step told just before its slide: from the slide on
        {"narration.wav", 7.0, 8.0},   // left after step 1: no click sound, nor on slide 2 then
        {"narration.wav", 9.0, 12.0}, {"click.wav", 9.4, 12.0},
    };
    EXPECT_EQ(got, expected);
}

// A recorded track and two tones, one cut short by its slide's end and one looping, into a
// track of exactly the picture's length in the chosen format.
TEST(DeckSoundMix, FfmpegMixesThePlacedMediaIntoATrackOfThePicturesLength) {
    testsupport::TempDir dir;
    auto tone = [&](const std::string& name, int pitch, double seconds) {
        const fs::path file = dir / name;
        EXPECT_EQ(testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                    "sine=frequency=" + std::to_string(pitch) + ":duration=" + std::to_string(seconds),
                                    file.string()})
                      .exitCode,
                  0);
        return file;
    };
    const fs::path recorded = tone("recorded.wav", 300, 4.0);
    const std::vector<SoundPlacement> placements{{0.5, 1.5, tone("a.wav", 1000, 3.0)},
                                                 {2.0, 3.8, tone("b.wav", 2000, 0.5), true}};
    const fs::path track = dir / "track.wav";
    std::string problem;
    ASSERT_TRUE(RunFfmpeg(MixArguments(recorded, placements, 3.5, {22050, 1, 16}, track), &problem)) << problem;
    const auto stream = testsupport::ProbeStream(track.string(), "a:0");
    EXPECT_EQ(stream.at("sample_rate"), "22050");
    EXPECT_EQ(stream.at("channels"), "1");
    EXPECT_EQ(stream.at("codec_name"), "pcm_s16le");
    const auto samples = testsupport::DecodeMonoSound(track.string(), 8000);
    EXPECT_EQ(samples.size(), 3.5 * 8000);
    // The recorded sound throughout, each tone from its place on, the looping one again and
    // again until the picture ends; nothing scaled down.
    EXPECT_EQ(testsupport::ToneStarts(samples, 8000, 300, 0.05), std::vector<double>{0.01});
    const auto first = testsupport::ToneStarts(samples, 8000, 1000, 0.05);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NEAR(first[0], 0.5, 0.006);
    const auto looped = testsupport::ToneStarts(samples, 8000, 2000, 0.05);
    ASSERT_EQ(looped.size(), 1u) << "a looping tone plays on without a gap";
    EXPECT_NEAR(looped[0], 2.0, 0.006);
    EXPECT_GT(testsupport::PeakLevel(samples), 0.2);
}

TEST(ClipAlignment, TheClipsChangesAreFoundLaterInTheRecording) {
    const std::vector<double> clip{0, 0, 0, 40, 0, 0, 0, 40, 0, 0, 0, 0, 40, 0};
    std::vector<double> recording(3, 0.0);
    recording.insert(recording.end(), clip.begin(), clip.end());
    recording.resize(30, 0.0);
    EXPECT_EQ(BestLag(recording, clip, 10), 3);
    // A clip that stays still says nothing about where it began.
    EXPECT_EQ(BestLag(recording, std::vector<double>(14, 0.0), 10), std::nullopt);
    EXPECT_EQ(BestLag(std::vector<double>(30, 0.0), clip, 10), std::nullopt);
    // A clip that flashes every 8 pictures matches again 8 later, there a little more sharply
    // (a loaded capture blurs a flash): the earliest match is where it began.
    const std::vector<double> flashing{0, 0, 0, 40, 0, 0, 40, 0, 0, 0, 0, 40, 0, 0, 40, 0};
    std::vector<double> repeated{0, 0, 0, 0, 0, 30, 0, 0, 30, 0};
    for (int period = 0; period < 2; ++period) repeated.insert(repeated.end(), {0, 0, 0, 40, 0, 0, 40, 0});
    EXPECT_EQ(BestLag(repeated, flashing, 12), 2);
}
