// What the writer puts on disk, checked with the real ffprobe and ffmpeg.

#include "AviTestSupport.h"
#include "platform/avi/Avi.h"
#include "platform/debug/DebugOutput.h"
#include "support/FileContents.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace platform::avi;
using namespace avitest;

namespace {

// Each test records a short clip through File and Stream into a temporary directory, then judges
// the result from outside the library: ffprobe for stream facts, ffmpeg for decoded pixels, and
// the raw bytes for chunk layout. The order of calls is Open, CreateStream, SetFormat, Write at
// rising positions, then Close or release of the file. WriteRaw packs that sequence for tests that
// need only plain frames; the tests on rejection, release and compression spell it out because
// they depart from it. Frame colours derive from a frame number, so a decoded pixel tells which
// frame it came from.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Writes raw frames at the given positions; returns the writer's results.
void WriteRaw(const std::string& path, const std::vector<int>& positions, std::uint32_t fps = 10,
              bool formatBeforeEveryFrame = true) {
    // The ASSERT macros leave only this helper when they fail. The calling test is marked as
    // failed but carries on with whatever is on disk.
    std::shared_ptr<File> file;
    ASSERT_EQ(File::Open(path, File::Mode::Create, file), 0);
    std::shared_ptr<Stream> stream;
    ASSERT_EQ(file->CreateStream(VideoInfo(kWidth, kHeight, fps), stream), 0);
    BITMAPINFOHEADER format = RgbFormat(kWidth, kHeight);
    // A format has to be in place before the first sample, as a Write without one gives
    // AVIERR_BADFORMAT.
    ASSERT_EQ(stream->SetFormat(0, &format, sizeof format), 0);
    for (int position : positions) {
        if (formatBeforeEveryFrame) {
            // Setting an identical format again is accepted even after samples are written; a
            // different one would be refused.
            ASSERT_EQ(stream->SetFormat(0, &format, sizeof format), 0);
        }
        // The position doubles as the colour number, so with positions 0, 3, 9 the second frame
        // written carries TopColour(3), not TopColour(1).
        std::vector<std::uint8_t> frame = MakeFrame(kWidth, kHeight, position);
        ASSERT_EQ(stream->Write(position, 1, frame.data(), frame.size(), 0), 0) << position;
    }
    stream.reset();
    ASSERT_EQ(file->Close(), 0);
}

TEST(AviWriter, RawFramesAreReadByFfprobeAndFfmpegRightWayUp) {
    testsupport::TempDir dir;
    std::string path = dir / "raw.avi";
    std::vector<int> positions;
    for (int i = 0; i < 12; ++i) positions.push_back(i);
    WriteRaw(path, positions);

    auto v = ProbeStream(path, "v:0", true);
    EXPECT_EQ(v["codec_name"], "rawvideo");
    EXPECT_EQ(v["codec_tag_string"], "[0][0][0][0]");
    EXPECT_EQ(v["width"], "160");
    EXPECT_EQ(v["height"], "120");
    EXPECT_EQ(v["r_frame_rate"], "10/1");
    EXPECT_EQ(v["nb_frames"], "12");
    EXPECT_EQ(v["nb_read_frames"], "12");
    // 12 frames at 10 fps last 1.2 seconds.
    EXPECT_EQ(v["duration"], "1.200000");

    auto frames = DecodeBgra(path, kWidth, kHeight);
    ASSERT_EQ(frames.size(), 12u);
    for (int n = 0; n < 12; ++n) {
        // One pixel from each half is compared because the frames are stored bottom-up: a picture
        // decoded upside down would swap the two colours.
        EXPECT_EQ(PixelAt(frames[n], kWidth, 5, 5), TopColour(n)) << n;
        EXPECT_EQ(PixelAt(frames[n], kWidth, kWidth - 1, kHeight - 1), BottomColour(n)) << n;
    }
}

TEST(AviWriter, PlainFileLayoutAndMainHeader) {
    testsupport::TempDir dir;
    std::string path = dir / "layout.avi";
    WriteRaw(path, {0, 1, 2, 3, 4});
    std::string bytes = testsupport::FileContents(path);
    ASSERT_GT(bytes.size(), 64u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own 8 bytes, the id and the size field.
    EXPECT_EQ(U32At(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 4), "AVI ");
    EXPECT_EQ(bytes.substr(12, 4), "LIST");
    EXPECT_EQ(bytes.substr(20, 8), "hdrlavih");
    // The header data starts after 12 bytes of RIFF header, 12 of LIST header with its type, and 8
    // of the avih id and size: 12 + 12 + 8 = 32.
    const std::size_t avih = 32;
    EXPECT_EQ(U32At(bytes, avih + 0), 100000u);         // microseconds per frame at 10 fps
    EXPECT_EQ(U32At(bytes, avih + 12) & 0x10, 0x10u);   // has an index
    EXPECT_EQ(U32At(bytes, avih + 16), 5u);             // total frames
    EXPECT_EQ(U32At(bytes, avih + 24), 1u);             // streams
    // The suggested buffer size must hold at least one whole frame, 160 * 120 * 4 = 76800 bytes; a
    // larger value is fine.
    EXPECT_GE(U32At(bytes, avih + 28), std::uint32_t(kWidth * kHeight * 4));
    EXPECT_EQ(U32At(bytes, avih + 32), std::uint32_t(kWidth));
    EXPECT_EQ(U32At(bytes, avih + 36), std::uint32_t(kHeight));
    EXPECT_NE(bytes.find("strn"), std::string::npos);
    EXPECT_NE(bytes.find("Video Stream"), std::string::npos);
    EXPECT_NE(bytes.find("00db"), std::string::npos);   // uncompressed chunks
    EXPECT_EQ(bytes.find("00dc"), std::string::npos);
    // Searching from the end finds the index behind the frame data, even if the same four bytes
    // turned up earlier.
    std::size_t idx1 = bytes.rfind("idx1");
    ASSERT_NE(idx1, std::string::npos);
    EXPECT_EQ(U32At(bytes, idx1 + 4), 5u * 16);   // one entry per chunk
    // The index is the last thing in the file: 8 bytes of chunk header and 5 entries of 16 bytes
    // reach exactly to the end.
    EXPECT_EQ(idx1 + 8 + 5 * 16, bytes.size());
    EXPECT_EQ(bytes.find("AVIX"), std::string::npos);   // below 1 GiB: AVI 1.0 only
    EXPECT_EQ(bytes.find("indx"), std::string::npos);
    EXPECT_EQ(bytes.find("ix00"), std::string::npos);
}

TEST(AviWriter, SkippedPositionsKeepTheTiming) {
    testsupport::TempDir dir;
    std::string path = dir / "skips.avi";
    WriteRaw(path, {0, 3, 9});

    auto v = ProbeStream(path, "v:0", true);
    // The stream's length is the last position plus one, 9 + 1 = 10, while only the 3 real frames
    // can be read back. That gap between nb_frames and nb_read_frames is what shows the skips.
    EXPECT_EQ(v["nb_frames"], "10");
    EXPECT_EQ(v["nb_read_frames"], "3");
    EXPECT_EQ(v["duration"], "1.000000");
    RunResult packets =
        testsupport::Run({"ffprobe", "-v", "error", "-show_entries", "packet=pts", "-of", "csv=p=0", path});
    EXPECT_EQ(packets.out, "0\n3\n9\n");

    // One output frame per position: skipped positions repeat the frame before them.
    auto frames = DecodeBgra(path, kWidth, kHeight, 10);
    ASSERT_EQ(frames.size(), 10u);
    const int shown[10] = {0, 0, 0, 3, 3, 3, 3, 3, 3, 9};
    for (int p = 0; p < 10; ++p) EXPECT_EQ(PixelAt(frames[p], kWidth, 0, 0), TopColour(shown[p])) << p;

    std::string bytes = testsupport::FileContents(path);
    std::size_t idx1 = bytes.rfind("idx1");
    ASSERT_NE(idx1, std::string::npos);
    EXPECT_EQ(U32At(bytes, idx1 + 4), 10u * 16);   // the skipped positions are empty chunks
}

TEST(AviWriter, FormatSetBeforeEveryFrameCostsNothingOnDisk) {
    testsupport::TempDir dir;
    std::vector<int> positions = {0, 1, 2, 3, 4, 5, 6, 7};
    WriteRaw(dir / "every.avi", positions, 10, true);
    WriteRaw(dir / "once.avi", positions, 10, false);
    // Comparing whole files also means that nothing written may depend on the time or on the
    // file's name.
    EXPECT_EQ(testsupport::FileContents(dir / "every.avi"), testsupport::FileContents(dir / "once.avi"));
}

TEST(AviWriter, RejectsWhatItCannotWrite) {
    testsupport::TempDir dir;
    // The capture has to exist before the refused calls, since their messages are looked up at the
    // end.
    platform::DebugCapture debug;
    std::shared_ptr<File> file;
    EXPECT_EQ(File::Open((dir / "missing" / "x.avi").string(), File::Mode::Create, file), AVIERR_FILEOPEN);
    ASSERT_EQ(File::Open(dir / "bad.avi", File::Mode::Create, file), 0);

    std::shared_ptr<Stream> stream;
    AVISTREAMINFO noRate = VideoInfo(kWidth, kHeight, 10);
    noRate.dwRate = 0;
    EXPECT_EQ(file->CreateStream(noRate, stream), AVIERR_BADPARAM);
    AVISTREAMINFO text = VideoInfo(kWidth, kHeight, 10);
    text.fccType = MakeFourCC('t', 'x', 't', 's');
    EXPECT_EQ(file->CreateStream(text, stream), AVIERR_UNSUPPORTED);

    ASSERT_EQ(file->CreateStream(VideoInfo(kWidth, kHeight, 10), stream), 0);
    std::vector<std::uint8_t> frame = MakeFrame(kWidth, kHeight, 0);
    EXPECT_EQ(stream->Write(0, 1, frame.data(), frame.size(), 0), AVIERR_BADFORMAT);   // no format yet
    BITMAPINFOHEADER format = RgbFormat(kWidth, kHeight);
    // 12 bytes are too few for a BITMAPINFOHEADER, so the size is checked before the contents
    // count.
    EXPECT_EQ(stream->SetFormat(0, &format, 12), AVIERR_BADFORMAT);
    ASSERT_EQ(stream->SetFormat(0, &format, sizeof format), 0);

    ASSERT_EQ(stream->Write(0, 1, frame.data(), frame.size(), 0), 0);
    ASSERT_EQ(stream->Write(1, 1, frame.data(), frame.size(), 0), 0);
    // Positions 0 and 1 are taken, so the next free one is 2 and both 1 and 0 are refused.
    EXPECT_EQ(stream->Write(1, 1, frame.data(), frame.size(), 0), AVIERR_BADPARAM);   // behind the stream
    EXPECT_EQ(stream->Write(0, 1, frame.data(), frame.size(), 0), AVIERR_BADPARAM);
    EXPECT_EQ(stream->Write(-1, 1, frame.data(), frame.size(), 0), AVIERR_BADPARAM);
    EXPECT_EQ(stream->Write(5, 1, nullptr, 10, 0), AVIERR_BADPARAM);
    // Skipped positions become empty chunks with 16-byte index entries, so a jump to 1 << 30 would
    // need about 16 GiB of index alone.
    EXPECT_EQ(stream->Write(1 << 30, 1, frame.data(), frame.size(), 0), AVIERR_BADPARAM);   // absurd skip

    BITMAPINFOHEADER other = RgbFormat(kWidth * 2, kHeight);
    EXPECT_EQ(stream->SetFormat(0, &other, sizeof other), AVIERR_UNSUPPORTED);
    EXPECT_EQ(stream->SetFormat(0, &format, sizeof format), 0);
    std::shared_ptr<Stream> late;
    // The set of streams is fixed once samples have been written.
    EXPECT_EQ(file->CreateStream(VideoInfo(kWidth, kHeight, 10), late), AVIERR_UNSUPPORTED);

    // None of the refused writes moved the stream on: position 2 is still next, and the length
    // becomes 3.
    ASSERT_EQ(stream->Write(2, 1, frame.data(), frame.size(), 0), 0);
    EXPECT_EQ(stream->Length(), 3);
    ASSERT_EQ(file->Close(), 0);
    // Closing twice is harmless, and a stream that is still held reports AVIERR_FILEWRITE from
    // then on.
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(stream->Write(3, 1, frame.data(), frame.size(), 0), AVIERR_FILEWRITE);
    EXPECT_EQ(ProbeStream(dir / "bad.avi", "v:0", true)["nb_read_frames"], "3");
    EXPECT_TRUE(debug.Contains("AVI: cannot write at position 1, the next position is 2"));
    EXPECT_TRUE(debug.Contains("AVI: the format cannot change once samples are written"));
}

TEST(AviWriter, ReleasingTheFileCompletesIt) {
    testsupport::TempDir dir;
    std::string path = dir / "released.avi";
    // Declared outside the block so that it outlives the file: the recording must be completed
    // when the file is released, even with a stream still held and no call to Close.
    std::shared_ptr<Stream> stream;
    {
        std::shared_ptr<File> file;
        ASSERT_EQ(File::Open(path, File::Mode::Create, file), 0);
        ASSERT_EQ(file->CreateStream(VideoInfo(kWidth, kHeight, 5), stream), 0);
        BITMAPINFOHEADER format = RgbFormat(kWidth, kHeight);
        ASSERT_EQ(stream->SetFormat(0, &format, sizeof format), 0);
        for (int i = 0; i < 4; ++i) {
            std::vector<std::uint8_t> frame = MakeFrame(kWidth, kHeight, i);
            ASSERT_EQ(stream->Write(i, 1, frame.data(), frame.size(), 0), 0);
        }
    }
    auto v = ProbeStream(path, "v:0");
    EXPECT_EQ(v["nb_frames"], "4");
    EXPECT_EQ(v["r_frame_rate"], "5/1");
}

TEST(AviWriter, CompressedFramesGoIntoDcChunks) {
    testsupport::TempDir dir;
    // Two JPEG pictures made by ffmpeg stand for a compressor's output.
    std::vector<std::string> jpegs;
    for (const char* colour : {"red", "blue"}) {
        std::string jpeg = dir / (std::string(colour) + ".jpg");
        RunResult r = testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                        std::string("color=c=") + colour + ":s=160x120", "-frames:v", "1", "-pix_fmt",
                                        "yuvj420p", "-q:v", "2", "-f", "mjpeg", jpeg});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        jpegs.push_back(testsupport::FileContents(jpeg));
    }
    std::string path = dir / "mjpeg.avi";
    {
        std::shared_ptr<File> file;
        ASSERT_EQ(File::Open(path, File::Mode::Create, file), 0);
        std::shared_ptr<Stream> stream;
        ASSERT_EQ(file->CreateStream(VideoInfo(kWidth, kHeight, 10, MakeFourCC('M', 'J', 'P', 'G')), stream), 0);
        // RgbFormat describes raw 32-bit frames, so the depth and compression are overwritten to
        // match the JPEG data.
        BITMAPINFOHEADER format = RgbFormat(kWidth, kHeight);
        format.biBitCount = 24;
        format.biCompression = MakeFourCC('M', 'J', 'P', 'G');
        ASSERT_EQ(stream->SetFormat(0, &format, sizeof format), 0);
        for (int i = 0; i < 6; ++i) {
            const std::string& jpeg = jpegs[std::size_t(i % 2)];
            // Each JPEG decodes on its own, hence the key frame flag on all six; ffprobe must
            // report it back as K for each packet.
            ASSERT_EQ(stream->Write(i, 1, jpeg.data(), jpeg.size(), AVIIF_KEYFRAME), 0);
        }
        ASSERT_EQ(file->Close(), 0);
    }
    auto v = ProbeStream(path, "v:0", true);
    EXPECT_EQ(v["codec_name"], "mjpeg");
    EXPECT_EQ(v["codec_tag_string"], "MJPG");
    EXPECT_EQ(v["nb_read_frames"], "6");
    RunResult flags =
        testsupport::Run({"ffprobe", "-v", "error", "-show_entries", "packet=flags", "-of", "csv=p=0", path});
    EXPECT_EQ(flags.out, "K_\nK_\nK_\nK_\nK_\nK_\n");
    std::string bytes = testsupport::FileContents(path);
    EXPECT_NE(bytes.find("00dc"), std::string::npos);
    // The reverse of the raw layout, where the chunks are 00db and 00dc must not appear.
    EXPECT_EQ(bytes.find("00db"), std::string::npos);

    auto frames = DecodeBgra(path, kWidth, kHeight);
    ASSERT_EQ(frames.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // JPEG is lossy, so the centre pixel is held to loose bounds instead of an exact colour.
        // Even frames are red and odd ones blue, which also proves the order.
        Bgra c = PixelAt(frames[i], kWidth, 80, 60);
        if (i % 2 == 0) {
            EXPECT_GT(c.r, 200) << i;
            EXPECT_LT(c.b, 60) << i;
        } else {
            EXPECT_GT(c.b, 200) << i;
            EXPECT_LT(c.r, 60) << i;
        }
    }
}

}   // namespace
