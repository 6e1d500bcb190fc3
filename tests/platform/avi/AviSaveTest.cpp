// Saving a video stream and a sound stream into one interleaved AVI file, as the merge of a
// recording with its sound track does: editable copies of both, options, progress, cancel.

#include "AviTestSupport.h"
#include "platform/avi/Avi.h"
#include "platform/debug/DebugOutput.h"
#include "support/FileContents.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

using namespace platform::avi;
using namespace avitest;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFps = 5;
constexpr int kPositions = 20;   // 4 s

// Each test gets its own pair of inputs, rebuilt by SetUp: 20 video positions at 5 per second and
// 4.0 s of stereo sound, so both streams end together. Inputs and results share one directory. The
// tests hand SaveV the copies in the order video, sound, which makes the sound stream 1 of the
// result.
class AviSave : public testing::Test {
protected:
    void SetUp() override {
        m_video = m_dir / "capture.avi";
        m_wave = m_dir / "sound.wav";
        std::shared_ptr<File> file;
        ASSERT_EQ(File::Open(m_video, File::Mode::Create, file), 0);
        std::shared_ptr<Stream> stream;
        ASSERT_EQ(file->CreateStream(VideoInfo(kWidth, kHeight, kFps), stream), 0);
        BITMAPINFOHEADER format = RgbFormat(kWidth, kHeight);
        ASSERT_EQ(stream->SetFormat(0, &format, sizeof format), 0);
        for (int p = 0; p < kPositions; ++p) {
            // The later frames keep their own positions, so the stream is 20 positions long but
            // holds 19 frames. The tests rely on that difference: 20 in nb_frames, 19 in
            // nb_read_frames.
            if (p == 7) continue;   // a frame the capture missed
            std::vector<std::uint8_t> frame = MakeFrame(kWidth, kHeight, p);
            ASSERT_EQ(stream->Write(p, 1, frame.data(), frame.size(), 0), 0);
        }
        ASSERT_EQ(file->Close(), 0);
        ASSERT_TRUE(MakeWave(m_wave, 44100, 2, 4.0));
    }

    // Editable copies of the first video and sound streams; the files are released.
    void OpenCopies(std::shared_ptr<Stream>& video, std::shared_ptr<Stream>& sound) {
        // One local handle serves both files in turn, and opening the sound drops its hold on the
        // video stream. The copies come back through references because ASSERT macros need a
        // function that returns void.
        std::shared_ptr<Stream> stream;
        ASSERT_EQ(OpenStreamFromFile(m_video, streamtypeVIDEO, 0, stream), 0);
        ASSERT_EQ(CreateEditableStream(stream, video), 0);
        ASSERT_EQ(OpenStreamFromFile(m_wave, streamtypeAUDIO, 0, stream), 0);
        ASSERT_EQ(CreateEditableStream(stream, sound), 0);
    }

    // The options the merge uses: no recompression, interleaved every `every` frames.
    static std::vector<AVICOMPRESSOPTIONS> MergeOptions(const std::shared_ptr<Stream>& sound, std::uint32_t every,
                                                        bool interleave = true) {
        AVICOMPRESSOPTIONS video;
        video.fccType = streamtypeVIDEO;
        video.dwKeyFrameEvery = 0xFFFFFFFFu;
        video.dwQuality = 0xFFFFFFFFu;
        // The two values differ in bit 0 alone, as do those for the sound below, so that bit is
        // what switches interleaving.
        video.dwFlags = interleave ? 0x0F : 0x0E;
        video.dwInterleaveEvery = every;
        AVICOMPRESSOPTIONS audio;
        audio.fccType = streamtypeAUDIO;
        audio.dwFlags = interleave ? 0x09 : 0x08;
        audio.dwInterleaveEvery = every;
        // The sound's own format is requested, which leaves nothing to convert. The error test
        // alters one byte of it to provoke a refusal.
        sound->ReadFormat(0, audio.lpFormat);
        // Options are matched to streams by index, so this order has to follow the stream list
        // given to SaveV.
        return {video, audio};
    }

    testsupport::TempDir m_dir;
    std::string m_video, m_wave;
};

// Times are in seconds and pos is a byte offset in the file.
struct Packet {
    int stream;
    double start, end;
    long long pos;
};

std::vector<Packet> PacketsInFileOrder(const std::string& path) {
    RunResult r = testsupport::Run({"ffprobe", "-v", "error", "-show_entries",
                                    "packet=stream_index,pts_time,duration_time,pos", "-of", "csv=p=0", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Packet> packets;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        Packet p{};
        char c1, c2, c3;
        std::istringstream fields(line);
        // The third field is a duration, held in end until the start is added. A line
        // "1,0.200000,0.200000,5000" gives stream 1, start 0.2, end 0.4, pos 5000. Fields that
        // cannot be parsed stay 0.
        fields >> p.stream >> c1 >> p.start >> c2 >> p.end >> c3 >> p.pos;
        p.end += p.start;
        packets.push_back(p);
    }
    // A demuxer may hand out packets in another order than they are stored, so the byte offset
    // decides.
    std::sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.pos < b.pos; });
    return packets;
}

TEST_F(AviSave, VideoAndSoundAreSavedInterleavedWithProgress) {
    std::shared_ptr<Stream> video, sound;
    OpenCopies(video, sound);
    std::filesystem::remove(m_video);   // the copies hold what they need
    std::filesystem::remove(m_wave);
    std::string out = m_dir / "saved.avi";
    std::vector<int> progress;
    // The callback's result is the cancel switch: false lets the save go on, true stops it.
    HRESULT hr = SaveV(out, {video, sound}, MergeOptions(sound, 1), [&](int percent) {
        progress.push_back(percent);
        return false;
    });
    ASSERT_EQ(hr, 0);

    ASSERT_GE(progress.size(), 5u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);

    auto v = ProbeStream(out, "v:0", true);
    EXPECT_EQ(v["codec_name"], "rawvideo");
    EXPECT_EQ(v["nb_frames"], "20");
    EXPECT_EQ(v["nb_read_frames"], "19");
    EXPECT_EQ(v["duration"], "4.000000");
    EXPECT_EQ(v["r_frame_rate"], "5/1");
    auto a = ProbeStream(out, "a:0");
    EXPECT_EQ(a["codec_name"], "pcm_s16le");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "2");
    // 4.0 s at 44100 Hz is 176400; one sample here covers both channels.
    EXPECT_EQ(a["nb_frames"], "176400");
    EXPECT_DOUBLE_EQ(SoundSeconds(out), 4.0);
    RunResult decode = testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", out, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0);
    EXPECT_EQ(decode.err, "");

    // In file order, the sound before each frame reaches at most one interleave block ahead.
    std::vector<Packet> packets = PacketsInFileOrder(out);
    ASSERT_GT(packets.size(), 30u);
    // The time up to which sound has been stored so far in the walk through the file.
    double soundEnd = 0;
    int switches = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (i > 0 && packets[i].stream != packets[i - 1].stream) ++switches;
        if (packets[i].stream == 1) {
            soundEnd = packets[i].end;
            continue;
        }
        // A frame's sound must already be there when the frame comes, but no more than one 0.2 s
        // block of it. The frame at 1.0 s needs soundEnd between 1.0 and 1.2. The 1e-6 absorbs the
        // rounding of the printed times.
        EXPECT_GE(soundEnd, packets[i].start - 1e-6) << "frame at " << packets[i].start;
        EXPECT_LE(soundEnd, packets[i].start + 0.2 + 1e-6) << "frame at " << packets[i].start;
    }
    // Strict alternation gives 19 runs of frames and 19 of sound, as no frame parts the sound
    // around position 7. That is 38 runs and 37 switches, so the bound leaves one to spare.
    EXPECT_GE(switches, 36);

    std::string bytes = testsupport::FileContents(out);
    // The RIFF header takes 12 bytes, the LIST header 12 and the chunk header 8, so the main
    // header's data starts at 32. Its flags are the fourth 32-bit field, 12 bytes in.
    EXPECT_EQ(U32At(bytes, 32 + 12) & 0x110, 0x110u);   // 'avih': interleaved, indexed
    EXPECT_NE(bytes.find("01wb"), std::string::npos);

    // What was saved is what went in.
    std::shared_ptr<Stream> savedVideo, savedSound;
    ASSERT_EQ(OpenStreamFromFile(out, streamtypeVIDEO, 0, savedVideo), 0);
    ASSERT_EQ(OpenStreamFromFile(out, streamtypeAUDIO, 0, savedSound), 0);
    std::vector<std::uint8_t> savedBytes, originalBytes;
    // Position 7 is compared too, so the gap has to read the same from the saved file as from the
    // copy.
    for (int p = 0; p < kPositions; ++p) {
        ASSERT_EQ(savedVideo->Read(p, 1, savedBytes), 0);
        ASSERT_EQ(video->Read(p, 1, originalBytes), 0);
        EXPECT_TRUE(savedBytes == originalBytes) << p;
    }
    ASSERT_EQ(savedSound->Length(), sound->Length());
    ASSERT_EQ(savedSound->Read(0, savedSound->Length(), savedBytes), 0);
    ASSERT_EQ(sound->Read(0, sound->Length(), originalBytes), 0);
    EXPECT_TRUE(savedBytes == originalBytes);
    EXPECT_EQ(savedSound->Info().dwScale, sound->Info().dwScale);
    EXPECT_EQ(savedSound->Info().dwRate, sound->Info().dwRate);
}

TEST_F(AviSave, InterleavingEveryFewFramesAndNotAtAll) {
    std::shared_ptr<Stream> video, sound;
    OpenCopies(video, sound);
    // Both turns use the same file name, so the second save replaces the result of the first.
    for (bool interleave : {true, false}) {
        SCOPED_TRACE(interleave ? "every 3 frames" : "one stream after the other");
        std::string out = m_dir / "saved.avi";
        ASSERT_EQ(SaveV(out, {video, sound}, MergeOptions(sound, 3, interleave), nullptr), 0);
        EXPECT_EQ(ProbeStream(out, "v:0", true)["nb_read_frames"], "19");
        EXPECT_DOUBLE_EQ(SoundSeconds(out), 4.0);
        EXPECT_EQ(testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", out, "-f", "null", "-"}).exitCode, 0);
        std::vector<Packet> packets = PacketsInFileOrder(out);
        int switches = 0;
        for (std::size_t i = 1; i < packets.size(); ++i) switches += packets[i].stream != packets[i - 1].stream;
        if (interleave) {
            // 4 s in blocks of 0.6 s makes 7 blocks, the last one short. With one run of sound and
            // one of frames in each, that is 14 runs and 13 switches.
            EXPECT_GE(switches, 12);
            EXPECT_LE(switches, 16);   // about one sound chunk per 0.6 s block
        } else {
            EXPECT_EQ(switches, 1);
        }
        EXPECT_EQ(U32At(testsupport::FileContents(out), 32 + 12) & 0x100, interleave ? 0x100u : 0u);
    }
}

TEST_F(AviSave, CancelLeavesNoFile) {
    std::shared_ptr<Stream> video, sound;
    OpenCopies(video, sound);
    platform::DebugCapture debug;
    // 0 cancels at the first report; 40 cancels partway through the save.
    for (int cancelAt : {0, 40}) {
        SCOPED_TRACE(cancelAt);
        std::string out = m_dir / "cancelled.avi";
        std::vector<int> progress;
        HRESULT hr = SaveV(out, {video, sound}, MergeOptions(sound, 1), [&](int percent) {
            progress.push_back(percent);
            return percent >= cancelAt;
        });
        EXPECT_EQ(hr, AVIERR_USERABORT);
        EXPECT_FALSE(std::filesystem::exists(out));
        ASSERT_FALSE(progress.empty());
        EXPECT_GE(progress.back(), cancelAt);
        // A last report below 100 shows that the save stopped and did not run on to the end.
        EXPECT_LT(progress.back(), 100);
    }
    EXPECT_TRUE(debug.Contains("was cancelled"));
}

TEST_F(AviSave, WhatItCannotDoIsAnErrorAndLeavesNoFile) {
    std::shared_ptr<Stream> video, sound;
    OpenCopies(video, sound);
    platform::DebugCapture debug;
    std::string out = m_dir / "failed.avi";

    EXPECT_EQ(SaveV(out, {}, {}, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(SaveV(out, {video, nullptr}, {}, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(SaveV(out, {video, sound}, std::vector<AVICOMPRESSOPTIONS>(1), nullptr),
              AVIERR_BADPARAM);   // options for one of two streams

    auto recompress = MergeOptions(sound, 1);
    // A handler code in the video options asks for recompression, which SaveV refuses.
    recompress[0].fccHandler = MakeFourCC('M', 'P', '4', '2');
    EXPECT_EQ(SaveV(out, {video, sound}, recompress, nullptr), AVIERR_NOCOMPRESSOR);
    auto convert = MergeOptions(sound, 1);
    // Bytes 4 to 7 of a wave format hold the sample rate, lowest byte first. 44100 is 0xAC44, and
    // 0x44 ^ 0x55 is 0x11, so the request becomes 0xAC11, or 44049 Hz.
    convert[1].lpFormat[4] ^= 0x55;   // another sample rate
    EXPECT_EQ(SaveV(out, {video, sound}, convert, nullptr), AVIERR_UNSUPPORTED);
    // Checked once after five refused calls on the same path, so a file left by one of them would
    // show here.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(SaveV((m_dir / "missing" / "x.avi").string(), {video, sound}, MergeOptions(sound, 1), nullptr),
              AVIERR_FILEOPEN);
    EXPECT_TRUE(debug.Contains("cannot recompress"));
}

}   // namespace
