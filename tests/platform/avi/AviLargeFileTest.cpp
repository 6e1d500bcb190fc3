// Files past 1 GiB: one AVI file that continues as OpenDML, read to its end by ffprobe, ffmpeg
// and our reader. Set VELMORA_AVI_HUGE_TESTS=1 to also write one beyond 4 GiB.

#include "AviTestSupport.h"
#include "platform/avi/Avi.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace platform::avi;
using namespace avitest;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

// Frame i at position i, except that positions 50 and 120 are skipped.
int Position(int frame) { return frame + (frame >= 50) + (frame >= 119); }

void WriteLarge(const std::string& path, int frames) {
    std::shared_ptr<File> file;
    ASSERT_EQ(File::Open(path, File::Mode::Create, file), 0);
    std::shared_ptr<Stream> stream;
    ASSERT_EQ(file->CreateStream(VideoInfo(kWidth, kHeight, 30), stream), 0);
    BITMAPINFOHEADER format = RgbFormat(kWidth, kHeight);
    std::vector<std::uint8_t> frame;
    for (int i = 0; i < frames; ++i) {
        FillFrame(frame, kWidth, kHeight, Position(i));
        ASSERT_EQ(stream->SetFormat(0, &format, sizeof format), 0);
        ASSERT_EQ(stream->Write(Position(i), 1, frame.data(), frame.size(), 0), 0) << i;
    }
    ASSERT_EQ(file->Close(), 0);
}

std::string Head(const std::string& path, std::uint64_t at, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(at));
    std::string bytes(size, '\0');
    in.read(bytes.data(), std::streamsize(size));
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

// Decodes frames [first, first + count) with ffmpeg and checks their colours.
void ExpectFfmpegFrames(const std::string& path, int first, int count) {
    RunResult r = testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vf",
                                    "select=gte(n\\," + std::to_string(first) + ")", "-vsync", "passthrough",
                                    "-frames:v", std::to_string(count), "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::size_t frameSize = std::size_t(kWidth) * kHeight * 4;
    ASSERT_EQ(r.out.size(), frameSize * std::size_t(count));
    for (int k = 0; k < count; ++k) {
        std::vector<std::uint8_t> frame(r.out.begin() + std::ptrdiff_t(frameSize * k),
                                        r.out.begin() + std::ptrdiff_t(frameSize * (k + 1)));
        EXPECT_EQ(PixelAt(frame, kWidth, 10, 10), TopColour(Position(first + k))) << first + k;
        EXPECT_EQ(PixelAt(frame, kWidth, kWidth - 1, kHeight - 1), BottomColour(Position(first + k))) << first + k;
    }
}

void ExpectReaderFrames(const std::string& path, std::initializer_list<int> frames, int positions) {
    std::shared_ptr<Stream> stream;
    ASSERT_EQ(OpenStreamFromFile(path, streamtypeVIDEO, 0, stream), 0);
    EXPECT_EQ(stream->Length(), positions);
    std::vector<std::uint8_t> buffer, expected;
    for (int i : frames) {
        ASSERT_EQ(stream->Read(Position(i), 1, buffer), 0) << i;
        FillFrame(expected, kWidth, kHeight, Position(i));
        EXPECT_TRUE(buffer == expected) << i;
    }
    ASSERT_EQ(stream->Read(50, 1, buffer), 0);
    EXPECT_TRUE(buffer.empty());
}

TEST(AviLargeFile, PastOneGiBTheFileContinuesAsOpenDml) {
    testsupport::TempDir dir;
    std::string path = dir / "large.avi";
    const int frames = 190;   // 1.5 GiB
    WriteLarge(path, frames);
    const int positions = Position(frames - 1) + 1;
    ASSERT_EQ(positions, 192);
    std::uint64_t size = std::filesystem::file_size(path);
    EXPECT_GT(size, kGiB + kGiB / 4);

    std::string head = Head(path, 0, 300000);
    std::uint64_t firstRiff = U32At(head, 4) + 8;
    EXPECT_LE(firstRiff, kGiB);
    EXPECT_GT(firstRiff, kGiB - 2 * std::uint64_t(kWidth) * kHeight * 4);
    std::string next = Head(path, firstRiff, 24);
    EXPECT_EQ(next.substr(0, 4), "RIFF");
    EXPECT_EQ(next.substr(8, 4), "AVIX");
    EXPECT_EQ(next.substr(12, 4), "LIST");
    EXPECT_EQ(next.substr(20, 4), "movi");
    EXPECT_EQ(firstRiff + 8 + U32At(next, 4), size);
    EXPECT_NE(head.find("indx"), std::string::npos);
    std::size_t dmlh = head.find("dmlh");
    ASSERT_NE(dmlh, std::string::npos);
    EXPECT_EQ(U32At(head, dmlh + 8), std::uint32_t(positions));   // all frames
    EXPECT_LT(U32At(head, 32 + 16), std::uint32_t(positions));    // 'avih': those of the first RIFF

    auto v = ProbeStream(path, "v:0", true);
    EXPECT_EQ(v["width"], "1920");
    EXPECT_EQ(v["height"], "1080");
    EXPECT_EQ(v["r_frame_rate"], "30/1");
    EXPECT_EQ(v["nb_frames"], std::to_string(positions));
    EXPECT_EQ(v["nb_read_frames"], std::to_string(frames));
    EXPECT_EQ(v["duration"], "6.400000");
    RunResult decode = testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0);
    EXPECT_EQ(decode.err, "");
    ExpectFfmpegFrames(path, frames - 3, 3);
    ExpectReaderFrames(path, {0, 49, 50, 130, frames - 1}, positions);

    // Cut into the last RIFF: its index is gone, the frames before the cut still read.
    ASSERT_EQ(truncate(path.c_str(), off_t(size - 40 * 1000 * 1000)), 0);
    std::shared_ptr<Stream> stream;
    ASSERT_EQ(OpenStreamFromFile(path, streamtypeVIDEO, 0, stream), 0);
    const int left = stream->Length();
    EXPECT_LT(left, positions);
    EXPECT_GT(left, positions - 8);
    stream.reset();
    ExpectReaderFrames(path, {0, 130}, left);
    EXPECT_EQ(ProbeStream(path, "v:0", true)["nb_read_frames"], std::to_string(left - 2));
    EXPECT_EQ(testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}).exitCode, 0);
}

TEST(AviLargeFile, KilledWriterPastOneGiBLeavesADecodableFile) {
    testsupport::TempDir dir;
    std::string path = dir / "killed.avi";
    int reported = RecordUntilKilled(path, kWidth, kHeight, 140);   // 1.16 GB
    ASSERT_GT(std::filesystem::file_size(path), kGiB);
    std::shared_ptr<Stream> stream;
    ASSERT_EQ(OpenStreamFromFile(path, streamtypeVIDEO, 0, stream), 0);
    EXPECT_GE(stream->Length(), KilledWriterPosition(reported - 1) + 1);
    std::vector<std::uint8_t> buffer, expected;
    int frames = 0;
    for (int p = 0; p < stream->Length(); ++p) {
        ASSERT_EQ(stream->Read(p, 1, buffer), 0);
        if (buffer.empty()) continue;
        ++frames;
        if (p % 40 == 0 || p + 1 == stream->Length()) {
            FillFrame(expected, kWidth, kHeight, p);
            EXPECT_TRUE(buffer == expected) << p;
        }
    }
    EXPECT_GE(frames, reported);
    EXPECT_EQ(ProbeStream(path, "v:0", true)["nb_read_frames"], std::to_string(frames));
    EXPECT_EQ(testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}).exitCode, 0);
}

TEST(AviLargeFile, BeyondFourGiB) {
    const char* enabled = std::getenv("VELMORA_AVI_HUGE_TESTS");
    if (!enabled || std::string(enabled) != "1") GTEST_SKIP() << "set VELMORA_AVI_HUGE_TESTS=1 to write 4.6 GB";
    testsupport::TempDir dir;
    std::string path = dir / "huge.avi";
    const int frames = 560;
    WriteLarge(path, frames);
    EXPECT_GT(std::filesystem::file_size(path), 4 * kGiB + kGiB / 4);
    auto v = ProbeStream(path, "v:0", true);
    EXPECT_EQ(v["nb_frames"], std::to_string(Position(frames - 1) + 1));
    EXPECT_EQ(v["nb_read_frames"], std::to_string(frames));
    ExpectFfmpegFrames(path, frames - 2, 2);
    ExpectReaderFrames(path, {0, 300, 520, frames - 1}, Position(frames - 1) + 1);
}

}   // namespace
