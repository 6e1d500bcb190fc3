// Merge_Video_And_Sound_File on real files: a raw capture written by the recorder's AVI writer
// and a sound track in the sound writer's layout, the merged file read back by ffprobe and
// ffmpeg; its progress reports; and every result it gives for inputs it cannot use.

#include "MergeTestSupport.h"

#include "common/RecordingState.h"
#include "platform/debug/DebugOutput.h"
#include "recorder/MergeVideoAndSoundFile.h"
#include "support/FileContents.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;
using namespace mergetest;

namespace {

class MergeTest : public testing::Test {
protected:
    void SetUp() override { g_recording.Reset(); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    testsupport::TempDir m_dir;
};

struct RateCase {
    int fps;
    unsigned int interleaveEvery;   // frames of video between two sound chunks
};

class MergeByFrameRate : public MergeTest, public testing::WithParamInterface<RateCase> {};

// The merged file holds both streams as they were recorded, starting together, with a sound
// chunk after every `interleaveEvery` frames (100 ms of video, or one frame below 10 fps).
TEST_P(MergeByFrameRate, SoundLiesBetweenTheFramesAndBothStreamsStayWhole) {
    const RateCase c = GetParam();
    const int positions = 3 * c.fps;
    const std::string video = Path("~Record.avi"), sound = Path("~Record001.wav"), merged = Path("talk.avi");
    ASSERT_TRUE(WriteRawCapture(video, c.fps, positions));
    const std::vector<std::uint8_t> samples = WriteSoundTrack(sound, 3.0);
    EXPECT_EQ(MergeInterleaveEvery(c.fps), c.interleaveEvery);

    g_recording.CaptureFrameRate = c.fps;
    ASSERT_EQ(Merge_Video_And_Sound_File(video, sound, merged), kMergeDone);

    const auto streams = ProbeStreams(merged);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].type, "video");
    EXPECT_EQ(streams[1].type, "audio");
    EXPECT_EQ(streams[1].codec, "pcm_s16le");
    EXPECT_EQ(streams[1].sampleRate, 44100);
    EXPECT_EQ(streams[1].channels, 2);
    EXPECT_EQ(streams[0].startTime, "0.000000");
    EXPECT_EQ(streams[1].startTime, "0.000000");
    EXPECT_EQ(DecodeErrors(merged), "");

    // The pictures and the sound are exactly those recorded, as long as they were recorded.
    const auto recorded = PictureHashes(video);
    EXPECT_EQ(recorded.size(), std::size_t(positions));
    EXPECT_EQ(PictureHashes(merged), recorded);
    EXPECT_TRUE(SoundSamples(merged) == samples);

    // In file order: sound, then `interleaveEvery` frames, and again; each sound chunk covers
    // the time of the frames that follow it.
    const auto packets = ChunksInFileOrder(merged);
    const double period = double(c.interleaveEvery) / c.fps;
    int framesSinceSound = -1;
    double soundEnd = 0;
    int soundChunks = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const PacketFacts& p = packets[i];
        if (p.stream == 1) {
            if (framesSinceSound >= 0 && soundEnd < 3.0 - period) {
                EXPECT_EQ(framesSinceSound, int(c.interleaveEvery)) << "before the sound at " << p.start;
            }
            EXPECT_NEAR(p.start, soundEnd, 5e-6);   // ffprobe prints microseconds
            soundEnd = p.start + p.duration;
            if (p.start + 1e-6 < 3.0 - period) {
                EXPECT_NEAR(p.duration, period, 1.5 / 44100) << "at " << p.start;
            }
            framesSinceSound = 0;
            ++soundChunks;
            continue;
        }
        ASSERT_GE(framesSinceSound, 0) << "a frame before any sound";
        ++framesSinceSound;
        EXPECT_LE(p.start + 1e-6, soundEnd) << "the frame at " << p.start << " comes before its sound";
        EXPECT_GE(p.start + 1.0 / c.fps + 1e-6, soundEnd - period) << "the sound ran ahead of the frame at " << p.start;
    }
    EXPECT_NEAR(soundEnd, 3.0, 1e-6);
    EXPECT_GE(soundChunks, int(std::floor(3.0 / period)));
}

INSTANTIATE_TEST_SUITE_P(FrameRates, MergeByFrameRate,
                         testing::Values(RateCase{5, 1}, RateCase{10, 1}, RateCase{15, 1}, RateCase{20, 2},
                                         RateCase{25, 2}, RateCase{29, 2}, RateCase{30, 3}),
                         [](const testing::TestParamInfo<RateCase>& test) {
                             return std::to_string(test.param.fps) + "fps";
                         });

// Sound that stopped early or went on after the last frame: each stream keeps its own length.
TEST_F(MergeTest, SoundShorterOrLongerThanTheVideoKeepsItsLength) {
    const std::string video = Path("~Record.avi");
    ASSERT_TRUE(WriteRawCapture(video, 10, 20));
    g_recording.CaptureFrameRate = 10;
    for (double seconds : {1.25, 3.5}) {
        SCOPED_TRACE(seconds);
        const std::string sound = Path("sound.wav"), merged = Path("merged.avi");
        const auto samples = WriteSoundTrack(sound, seconds);
        ASSERT_EQ(Merge_Video_And_Sound_File(video, sound, merged), kMergeDone);
        EXPECT_EQ(DecodeErrors(merged), "");
        EXPECT_EQ(PictureHashes(merged).size(), 20u);
        EXPECT_TRUE(SoundSamples(merged) == samples);
        fs::remove(merged);
    }
}

// A sound track that got no sound at all (the 46-byte file): the merge still succeeds, with a
// sound stream that holds nothing, and the video as it was.
TEST_F(MergeTest, AnEmptySoundTrackMergesToAnEmptySoundStream) {
    const std::string video = Path("~Record.avi"), sound = Path("~Record001.wav"), merged = Path("talk.avi");
    ASSERT_TRUE(WriteRawCapture(video, 10, 10));
    WriteSoundTrack(sound, 0.0);
    ASSERT_EQ(fs::file_size(sound), 46u);
    g_recording.CaptureFrameRate = 10;
    ASSERT_EQ(Merge_Video_And_Sound_File(video, sound, merged), kMergeDone);
    const auto streams = ProbeStreams(merged);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1].type, "audio");
    EXPECT_EQ(DecodeErrors(merged), "");
    EXPECT_EQ(PictureHashes(merged), PictureHashes(video));
    EXPECT_TRUE(SoundSamples(merged).empty());
}

// Stopped before the first frame: a capture without frames still merges with its sound. (ffmpeg
// cannot decode a video stream without a single frame, merged or not: only the sound is decoded.)
TEST_F(MergeTest, ACaptureWithoutFramesMergesWithItsSound) {
    const std::string video = Path("~Record.avi"), sound = Path("~Record001.wav"), merged = Path("talk.avi");
    ASSERT_TRUE(WriteRawCapture(video, 10, 0));
    const auto samples = WriteSoundTrack(sound, 0.5);
    g_recording.CaptureFrameRate = 10;
    ASSERT_EQ(Merge_Video_And_Sound_File(video, sound, merged), kMergeDone);
    const auto streams = ProbeStreams(merged);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].type, "video");
    EXPECT_EQ(DecodeErrors(merged, "0:a"), "");
    EXPECT_TRUE(SoundSamples(merged) == samples);
}

// Mono 8-bit or 16-bit sound at the other rates keeps its own format.
TEST_F(MergeTest, TheSoundKeepsItsOwnFormat) {
    const std::string video = Path("~Record.avi");
    ASSERT_TRUE(WriteRawCapture(video, 10, 10));
    g_recording.CaptureFrameRate = 10;
    for (testsupport::WaveFormat format : {testsupport::WaveFormat{8000, 1, 8}, testsupport::WaveFormat{22050, 1, 16},
                                           testsupport::WaveFormat{11025, 2, 8}}) {
        SCOPED_TRACE(std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.channels) + " channels, " +
                     std::to_string(format.bitsPerSample) + " bits");
        const std::string sound = Path("sound.wav"), merged = Path("merged.avi");
        WriteSoundTrack(sound, 1.0, format);
        ASSERT_EQ(Merge_Video_And_Sound_File(video, sound, merged), kMergeDone);
        const auto streams = ProbeStreams(merged);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[1].codec, format.bitsPerSample == 8 ? "pcm_u8" : "pcm_s16le");
        EXPECT_EQ(streams[1].sampleRate, format.sampleRate);
        EXPECT_EQ(streams[1].channels, format.channels);
        EXPECT_EQ(DecodeErrors(merged), "");
        EXPECT_TRUE(SoundSamples(merged) == SoundSamples(sound));
        fs::remove(merged);
    }
}

// Progress goes to the progress dialog from 0 to 100, each report handled before the merge
// goes on; with no progress dialog the merge runs all the same.
TEST_F(MergeTest, ProgressIsSentToTheProgressDialogAndWaitedFor) {
    const std::string video = Path("~Record.avi"), sound = Path("~Record001.wav");
    ASSERT_TRUE(WriteRawCapture(video, 10, 50));
    WriteSoundTrack(sound, 5.0);
    g_recording.CaptureFrameRate = 10;
    {
        ProgressWindow dialog;
        const int result = OnCaptureThread([&] { return Merge_Video_And_Sound_File(video, sound, Path("a.avi")); });
        // Nothing has been handled since the merge returned: every report arrived while it waited.
        ASSERT_EQ(result, kMergeDone);
        const auto& reports = dialog.Reports();
        ASSERT_GE(reports.size(), 10u);
        EXPECT_EQ(reports.front().percent, 0u);
        EXPECT_EQ(reports.back().percent, 100u);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].lParam, 0);
            EXPECT_LE(reports[i].percent, 100u);
            if (i > 0) {
                EXPECT_GT(reports[i].percent, reports[i - 1].percent);
            }
        }
    }
    EXPECT_EQ(Merge_Video_And_Sound_File(video, sound, Path("b.avi")), kMergeDone);
    EXPECT_EQ(testsupport::FileContents(Path("a.avi")), testsupport::FileContents(Path("b.avi")));
}

struct FailureCase {
    const char* name;
    const char* video;    // "capture", "missing", "text", "sound" (a WAV file)
    const char* sound;    // "sound", "missing", "text", "capture" (an AVI file without sound)
    const char* output;   // "file", "folder", "no folder"
    int result;
    const char* debugText;
};

class MergeFailure : public MergeTest, public testing::WithParamInterface<FailureCase> {};

// What the merge cannot use gives its result and its text, leaves its inputs as they were and
// no merged file behind.
TEST_P(MergeFailure, GivesItsResultAndLeavesNoMergedFile) {
    const FailureCase c = GetParam();
    const std::string capture = Path("capture.avi"), wave = Path("sound.wav"), text = Path("notes.txt");
    ASSERT_TRUE(WriteRawCapture(capture, 10, 10));
    WriteSoundTrack(wave, 1.0);
    WriteText(text, "RIFF and nothing else of a recording\n");
    auto pick = [&](const std::string& kind) {
        if (kind == "capture") return capture;
        if (kind == "sound") return wave;
        if (kind == "text") return text;
        return Path("missing.avi");
    };
    std::string output = Path("merged.avi");
    if (std::string(c.output) == "folder") fs::create_directory(output);
    if (std::string(c.output) == "no folder") output = Path("no such folder/merged.avi");
    const std::string captureBytes = testsupport::FileContents(capture), waveBytes = testsupport::FileContents(wave);

    platform::DebugCapture debug;
    g_recording.CaptureFrameRate = 10;
    EXPECT_EQ(Merge_Video_And_Sound_File(pick(c.video), pick(c.sound), output), c.result);
    EXPECT_TRUE(debug.Contains(c.debugText)) << debug.Text();

    EXPECT_EQ(testsupport::FileContents(capture), captureBytes);
    EXPECT_EQ(testsupport::FileContents(wave), waveBytes);
    if (std::string(c.output) == "folder") {
        EXPECT_TRUE(fs::is_empty(output));
    } else {
        EXPECT_FALSE(fs::exists(output));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MergeFailure,
    testing::Values(FailureCase{"VideoMissing", "missing", "sound", "file", 1,
                                "Merge_Video_And_Sound_File : Unable to open video file. hr = 0x8004406f"},
                    FailureCase{"VideoNotAnAviFile", "text", "sound", "file", 1,
                                "Merge_Video_And_Sound_File : Unable to open video file. hr = 0x"},
                    FailureCase{"VideoFileWithoutVideo", "sound", "sound", "file", 1,
                                "Merge_Video_And_Sound_File : Unable to open video stream."},
                    FailureCase{"SoundMissing", "capture", "missing", "file", 2,
                                "Merge_Video_And_Sound_File : Unable to open audio stream."},
                    FailureCase{"SoundNotAWavFile", "capture", "text", "file", 2,
                                "Merge_Video_And_Sound_File : Unable to open audio stream."},
                    FailureCase{"SoundFileWithoutSound", "capture", "capture", "file", 2,
                                "Merge_Video_And_Sound_File : Unable to open audio stream."},
                    FailureCase{"OutputIsAFolder", "capture", "sound", "folder", 5,
                                "Merge_Video_And_Sound_File : Unable to merge audio and video streams."},
                    FailureCase{"OutputFolderMissing", "capture", "sound", "no folder", 5,
                                "Merge_Video_And_Sound_File : Unable to merge audio and video streams."}),
    [](const testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.name); });

}   // namespace
