// The compressed stream over a real AVI file, read back by ffprobe and ffmpeg.

#include "CodecExpectations.h"
#include "support/MediaReaders.h"
#include "TestFrames.h"

#include "platform/avi/Avi.h"
#include "platform/codec/CompressedStream.h"
#include "platform/codec/InstalledCompressors.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace avi = platform::avi;
namespace codec = platform::codec;
using platform::DibSection;
using testsupport::CheckTestFrame;
using testsupport::PaintTestFrame;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

avi::AVICOMPRESSOPTIONS IntraOptions(std::uint32_t handler, std::uint32_t quality = 8000) {
    avi::AVICOMPRESSOPTIONS options;
    options.fccType = avi::streamtypeVIDEO;
    options.fccHandler = handler;
    options.dwKeyFrameEvery = 1;
    options.dwQuality = quality;
    options.dwFlags = avi::AVICOMPRESSF_KEYFRAMES | avi::AVICOMPRESSF_VALID;
    return options;
}

// Wraps the raw stream to fail one chosen write (a disk that gives up for a moment).
class FailingStream final : public avi::Stream {
public:
    FailingStream(std::shared_ptr<avi::Stream> inner, int failingWrite)
        : m_inner(std::move(inner)), m_fail(failingWrite) {}
    avi::AVISTREAMINFO Info() const override { return m_inner->Info(); }
    std::int32_t Start() const override { return m_inner->Start(); }
    std::int32_t Length() const override { return m_inner->Length(); }
    avi::HRESULT ReadFormat(std::int32_t p, std::vector<std::uint8_t>& f) const override {
        return m_inner->ReadFormat(p, f);
    }
    avi::HRESULT SetFormat(std::int32_t p, const void* f, std::size_t s) override {
        return m_inner->SetFormat(p, f, s);
    }
    avi::HRESULT Read(std::int32_t a, std::int32_t b, std::vector<std::uint8_t>& c, std::int32_t* d,
                      std::uint32_t* e) override {
        return m_inner->Read(a, b, c, d, e);
    }
    avi::HRESULT Write(std::int32_t start, std::int32_t samples, const void* buffer, std::size_t size,
                       std::uint32_t flags, std::int32_t* sw, std::int32_t* bw) override {
        if (++m_writes == m_fail) return avi::AVIERR_FILEWRITE;
        return m_inner->Write(start, samples, buffer, size, flags, sw, bw);
    }

private:
    std::shared_ptr<avi::Stream> m_inner;
    int m_fail;
    int m_writes = 0;
};

// One AVI file with one video stream, written through a compressed stream.
class CompressedFile {
public:
    CompressedFile(const std::string& path, const avi::AVICOMPRESSOPTIONS& options, int width = kWidth,
                   int height = kHeight, int failingWrite = 0, std::uint32_t fps = 5)
        : m_width(width), m_height(height) {
        EXPECT_EQ(avi::File::Open(path, avi::File::Mode::Create, m_file), 0);
        avi::AVISTREAMINFO info;
        info.fccType = avi::streamtypeVIDEO;
        info.fccHandler = options.fccHandler;
        info.dwScale = fps;
        info.dwRate = fps * fps;
        info.dwSuggestedBufferSize = std::uint32_t(width * height * 4);
        info.rcFrame = platform::RECT{0, 0, width, height};
        info.szName = "Video Stream";
        EXPECT_EQ(m_file->CreateStream(info, m_raw), 0);
        std::shared_ptr<avi::Stream> raw = m_raw;
        if (failingWrite) raw = std::make_shared<FailingStream>(m_raw, failingWrite);
        made = codec::MakeCompressedStream(raw, options, m_compressed);
    }
    ~CompressedFile() { Close(); }

    avi::HRESULT Write(const DibSection& frame, std::int32_t position) {
        avi::BITMAPINFOHEADER format = frame.Header();
        avi::HRESULT hr = m_compressed->SetFormat(0, &format, sizeof format);
        if (hr != 0) return hr;
        return m_compressed->Write(position, 1, frame.Bits(), format.biSizeImage, 0, nullptr, nullptr);
    }
    avi::Stream& Compressed() { return *m_compressed; }
    void Close() {
        m_compressed.reset();
        m_raw.reset();
        if (m_file) m_file->Close();
        m_file.reset();
    }

    avi::HRESULT made = -1;

private:
    int m_width, m_height;
    std::shared_ptr<avi::File> m_file;
    std::shared_ptr<avi::Stream> m_raw;
    std::shared_ptr<avi::Stream> m_compressed;
};

DibSection& Frame(int variant, int width = kWidth, int height = kHeight) {
    static std::vector<std::unique_ptr<DibSection>> frames;
    auto frame = std::make_unique<DibSection>();
    frame->Create(width, height);
    PaintTestFrame(*frame, variant);
    frames.push_back(std::move(frame));
    return *frames.back();
}

// Variant 0 with a small white box at x = 20 * step (a little motion, so that an encoder makes
// delta frames and no scene change).
DibSection& MovingBox(int step) {
    DibSection& frame = Frame(0);
    for (int y = 10; y < 26; ++y) std::memset(frame.TopDownRow(y) + (20 * step) * 4, 0xFF, 16 * 4);
    return frame;
}

bool BoxAt(const std::vector<std::uint8_t>& rgb, int step) {
    std::size_t at = (std::size_t(18) * kWidth + std::size_t(20 * step + 8)) * 3;
    return rgb.size() > at + 2 && rgb[at] > 200 && rgb[at + 1] > 200 && rgb[at + 2] > 200;
}

std::vector<std::uint32_t> CatalogueHandlers() {
    std::vector<std::uint32_t> handlers;
    codec::ICINFO info;
    for (std::uint32_t i = 0; codec::SystemCompressors().Info(codec::ICTYPE_VIDEO, i, info); ++i)
        handlers.push_back(info.fccHandler);
    return handlers;
}

std::string HandlerName(const testing::TestParamInfo<std::uint32_t>& info) {
    std::string name = avi::FourCCToString(info.param);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class EveryCompressor : public testing::TestWithParam<std::uint32_t> {};

// Frames at positions with gaps and repeats, the recording ending in repeats: every position
// reads back with the right picture, the repeats cost no packet, the timing stays.
TEST_P(EveryCompressor, WritesFramesThatReadBack) {
    const std::uint32_t handler = GetParam();
    const testsupport::CodecExpectation* expected = testsupport::ExpectationFor(handler);
    ASSERT_NE(expected, nullptr) << "no expectation for " << avi::FourCCToString(handler);
    testsupport::TempDir dir;
    const std::string path = (dir / "stream.avi").string();

    const std::int32_t positions[] = {0, 1, 2, 3, 5, 6, 9};
    const int variants[] = {0, 0, 1, 1, 2, 3, 3};
    {
        CompressedFile file(path, IntraOptions(handler));
        ASSERT_EQ(file.made, 0);
        for (int k = 0; k < 7; ++k) ASSERT_EQ(file.Write(Frame(variants[k]), positions[k]), 0) << "frame " << k;
    }

    auto stream = testsupport::ProbeStream(path);
    EXPECT_EQ(stream["codec_name"], expected->codecName);
    EXPECT_EQ(stream["codec_tag_string"], expected->codecTag);
    EXPECT_EQ(stream["width"], "320");
    EXPECT_EQ(stream["height"], "240");
    EXPECT_EQ(stream["r_frame_rate"], "5/1");
    EXPECT_EQ(stream["nb_frames"], "10");

    // Packets for the changes (0, 2, 5, 6) and, as the end is still, the last position again.
    std::vector<std::int64_t> dts;
    for (const auto& packet : testsupport::ProbePackets(path)) {
        dts.push_back(packet.dts);
        EXPECT_TRUE(packet.key) << "at " << packet.dts;
    }
    EXPECT_EQ(dts, (std::vector<std::int64_t>{0, 2, 5, 6, 9}));

    auto video = testsupport::DecodeVideo(path, kWidth, kHeight);
    EXPECT_EQ(video.run.exitCode, 0);
    EXPECT_EQ(video.run.err, "");
    EXPECT_EQ(video.positions, (std::vector<std::int64_t>{0, 2, 5, 6, 9}));
    ASSERT_EQ(video.frames.size(), 5u);
    const int shown[] = {0, 0, 1, 1, 1, 2, 3, 3, 3, 3};
    for (int p = 0; p < 10; ++p) {
        ASSERT_NE(video.ShownAt(p), nullptr);
        EXPECT_EQ(CheckTestFrame(*video.ShownAt(p), kWidth, kHeight, shown[p], expected->tolerance), "")
            << "position " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryCompressor, testing::ValuesIn(CatalogueHandlers()), HandlerName);

TEST(CompressedStream, HandlerZeroIsTheDefaultCompressor) {
    testsupport::TempDir dir;
    const std::string path = (dir / "default.avi").string();
    {
        CompressedFile file(path, IntraOptions(0));
        ASSERT_EQ(file.made, 0);
        ASSERT_EQ(file.Write(Frame(4), 0), 0);
    }
    EXPECT_EQ(testsupport::ProbeStream(path)["codec_tag_string"], "FMP4");
    EXPECT_EQ(codec::DefaultCompressorHandler(), avi::MakeFourCC('f', 'm', 'p', '4'));
}

TEST(CompressedStream, RefusesWhatItCannotCompress) {
    testsupport::TempDir dir;
    // No compressor of that handler.
    EXPECT_EQ(CompressedFile((dir / "a.avi").string(), IntraOptions(avi::MakeFourCC('n', 'o', 'n', 'e'))).made,
              avi::AVIERR_NOCOMPRESSOR);
    // H.263+ has no 2560x1440.
    EXPECT_EQ(
        CompressedFile((dir / "b.avi").string(), IntraOptions(avi::MakeFourCC('h', '2', '6', '3')), 2560, 1440).made,
        avi::AVIERR_UNSUPPORTED);
    // Sound is not compressed here.
    std::shared_ptr<avi::File> file;
    ASSERT_EQ(avi::File::Open((dir / "c.avi").string(), avi::File::Mode::Create, file), 0);
    avi::AVISTREAMINFO info;
    info.fccType = avi::streamtypeAUDIO;
    info.dwScale = 1;
    info.dwRate = 44100;
    info.dwSampleSize = 4;
    std::shared_ptr<avi::Stream> audio, compressed;
    ASSERT_EQ(file->CreateStream(info, audio), 0);
    EXPECT_EQ(codec::MakeCompressedStream(audio, IntraOptions(0), compressed), avi::AVIERR_UNSUPPORTED);
    EXPECT_EQ(compressed, nullptr);
    EXPECT_EQ(codec::MakeCompressedStream(nullptr, IntraOptions(0), compressed), avi::AVIERR_BADPARAM);
}

TEST(CompressedStream, RefusesBadFormatsAndPositions) {
    testsupport::TempDir dir;
    CompressedFile file((dir / "s.avi").string(), IntraOptions(0));
    ASSERT_EQ(file.made, 0);
    DibSection& frame = Frame(1);
    avi::BITMAPINFOHEADER format = frame.Header();

    // Not set yet: nothing to compress from.
    EXPECT_EQ(file.Compressed().Write(0, 1, frame.Bits(), format.biSizeImage, 0, nullptr, nullptr),
              avi::AVIERR_BADFORMAT);
    avi::BITMAPINFOHEADER rgb24 = format;
    rgb24.biBitCount = 24;
    EXPECT_EQ(file.Compressed().SetFormat(0, &rgb24, sizeof rgb24), avi::AVIERR_BADFORMAT);
    EXPECT_EQ(file.Compressed().SetFormat(0, &format, 20), avi::AVIERR_BADFORMAT);

    ASSERT_EQ(file.Compressed().SetFormat(0, &format, sizeof format), 0);
    EXPECT_EQ(file.Compressed().Write(0, 1, frame.Bits(), format.biSizeImage - 1, 0, nullptr, nullptr),
              avi::AVIERR_BADSIZE);
    EXPECT_EQ(file.Compressed().Write(-1, 1, frame.Bits(), format.biSizeImage, 0, nullptr, nullptr),
              avi::AVIERR_BADPARAM);
    std::int32_t samples = 0, bytes = 0;
    ASSERT_EQ(file.Compressed().Write(3, 1, frame.Bits(), format.biSizeImage, 0, &samples, &bytes), 0);
    EXPECT_EQ(samples, 1);
    EXPECT_GT(bytes, 0);
    // A position already passed.
    EXPECT_EQ(file.Compressed().Write(3, 1, Frame(2).Bits(), format.biSizeImage, 0, nullptr, nullptr),
              avi::AVIERR_BADPARAM);
    // The size cannot change once frames are written; the same format again is fine.
    DibSection& other = Frame(1, 640, 480);
    EXPECT_EQ(file.Compressed().SetFormat(0, &other.Header(), sizeof(avi::BITMAPINFOHEADER)), avi::AVIERR_UNSUPPORTED);
    EXPECT_EQ(file.Compressed().SetFormat(0, &format, sizeof format), 0);
    std::vector<std::uint8_t> readBack;
    EXPECT_EQ(file.Compressed().Read(0, 1, readBack, nullptr, nullptr), avi::AVIERR_UNSUPPORTED);
}

TEST(CompressedStream, TopDownFramesComeOutUpright) {
    testsupport::TempDir dir;
    const std::string path = (dir / "topdown.avi").string();
    DibSection& frame = Frame(5);
    // The same picture with its rows top-down, announced by a negative height.
    std::vector<std::uint8_t> topDown(frame.Stride() * kHeight);
    for (int y = 0; y < kHeight; ++y) std::memcpy(&topDown[frame.Stride() * y], frame.TopDownRow(y), frame.Stride());
    avi::BITMAPINFOHEADER format = frame.Header();
    format.biHeight = -kHeight;
    {
        CompressedFile file(path, IntraOptions(0));
        ASSERT_EQ(file.made, 0);
        ASSERT_EQ(file.Compressed().SetFormat(0, &format, sizeof format), 0);
        ASSERT_EQ(file.Compressed().Write(0, 1, topDown.data(), topDown.size(), 0, nullptr, nullptr), 0);
    }
    auto video = testsupport::DecodeVideo(path, kWidth, kHeight);
    ASSERT_EQ(video.frames.size(), 1u);
    EXPECT_EQ(CheckTestFrame(video.frames[0], kWidth, kHeight, 5, 12), "");
}

TEST(CompressedStream, KeyFramesAsTheOptionsSay) {
    testsupport::TempDir dir;
    struct Case {
        std::uint32_t flags, every;
        std::vector<bool> keys;
    } cases[] = {
        {avi::AVICOMPRESSF_KEYFRAMES | avi::AVICOMPRESSF_VALID, 4, {true, false, false, false, true, false}},
        {avi::AVICOMPRESSF_KEYFRAMES | avi::AVICOMPRESSF_VALID, 1, {true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / ("keys" + std::to_string(c.every) + ".avi")).string();
        {
            auto options = IntraOptions(0);
            options.dwFlags = c.flags;
            options.dwKeyFrameEvery = c.every;
            CompressedFile file(path, options);
            ASSERT_EQ(file.made, 0);
            for (int k = 0; k < 6; ++k) ASSERT_EQ(file.Write(MovingBox(k), k), 0);
        }
        std::vector<bool> keys;
        for (const auto& packet : testsupport::ProbePackets(path)) keys.push_back(packet.key);
        EXPECT_EQ(keys, c.keys) << "every " << c.every;
        EXPECT_EQ(testsupport::DecodeVideo(path, kWidth, kHeight).run.err, "");
    }
}

// A frame the file did not take: the encoder has moved on without it, so the next frame starts
// afresh with a key frame and the file decodes cleanly.
TEST(CompressedStream, AFailedWriteRestartsWithAKeyFrame) {
    testsupport::TempDir dir;
    const std::string path = (dir / "failed.avi").string();
    {
        auto options = IntraOptions(0);
        options.dwKeyFrameEvery = 100;
        CompressedFile file(path, options, kWidth, kHeight, /*failingWrite=*/3);
        ASSERT_EQ(file.made, 0);
        EXPECT_EQ(file.Write(MovingBox(0), 0), 0);
        EXPECT_EQ(file.Write(MovingBox(1), 1), 0);
        EXPECT_EQ(file.Write(MovingBox(2), 2), avi::AVIERR_FILEWRITE);
        EXPECT_EQ(file.Write(MovingBox(3), 3), 0);
        EXPECT_EQ(file.Write(MovingBox(4), 4), 0);
    }
    std::vector<std::pair<std::int64_t, bool>> packets;
    for (const auto& packet : testsupport::ProbePackets(path)) packets.emplace_back(packet.dts, packet.key);
    EXPECT_EQ(packets, (std::vector<std::pair<std::int64_t, bool>>{{0, true}, {1, false}, {3, true}, {4, false}}));
    auto video = testsupport::DecodeVideo(path, kWidth, kHeight);
    EXPECT_EQ(video.run.err, "");
    const int shown[] = {0, 1, 1, 3, 4};   // the box position at each position
    for (int p = 0; p < 5; ++p) {
        ASSERT_NE(video.ShownAt(p), nullptr);
        EXPECT_EQ(CheckTestFrame(*video.ShownAt(p), kWidth, kHeight, 0, 12), "") << p;
        EXPECT_TRUE(BoxAt(*video.ShownAt(p), shown[p])) << p;
    }
}

// Only an identical frame is a repeat: one changed pixel is a new frame.
TEST(CompressedStream, TheSmallestChangeIsStored) {
    testsupport::TempDir dir;
    for (auto [handler, delta] :
         {std::pair{avi::MakeFourCC('D', 'I', 'B', ' '), 1}, std::pair{std::uint32_t(0), 255}}) {
        const std::string path = (dir / ("change" + std::to_string(delta) + ".avi")).string();
        {
            CompressedFile file(path, IntraOptions(handler));
            ASSERT_EQ(file.made, 0);
            DibSection& a = Frame(0);
            DibSection& b = Frame(0);
            std::uint8_t* pixel = b.TopDownRow(100) + 100 * 4;
            pixel[0] = std::uint8_t(pixel[0] + delta);
            pixel[1] = std::uint8_t(pixel[1] + delta);
            pixel[2] = std::uint8_t(pixel[2] + delta);
            ASSERT_EQ(file.Write(a, 0), 0);
            ASSERT_EQ(file.Write(a, 1), 0);
            ASSERT_EQ(file.Write(b, 2), 0);
        }
        std::vector<std::int64_t> dts;
        for (const auto& packet : testsupport::ProbePackets(path)) dts.push_back(packet.dts);
        EXPECT_EQ(dts, (std::vector<std::int64_t>{0, 2})) << avi::FourCCToString(handler);
    }
}

// A caller that knows a frame is unchanged is trusted, but only once a frame is written.
TEST(CompressedStream, TrustsTheUnchangedFlagAfterTheFirstFrame) {
    testsupport::TempDir dir;
    const std::string path = (dir / "hint.avi").string();
    {
        CompressedFile file(path, IntraOptions(0));
        ASSERT_EQ(file.made, 0);
        DibSection& a = Frame(0);
        DibSection& b = Frame(1);
        avi::BITMAPINFOHEADER format = a.Header();
        ASSERT_EQ(file.Compressed().SetFormat(0, &format, sizeof format), 0);
        auto write = [&](DibSection& frame, std::int32_t position, std::uint32_t flags) {
            return file.Compressed().Write(position, 1, frame.Bits(), format.biSizeImage, flags, nullptr, nullptr);
        };
        ASSERT_EQ(write(a, 0, codec::kWriteUnchanged), 0);   // nothing before it: encoded
        ASSERT_EQ(write(a, 1, codec::kWriteUnchanged), 0);   // a repeat, pixels unread
        ASSERT_EQ(write(b, 2, 0), 0);
        ASSERT_EQ(write(b, 3, 0), 0);   // found equal by itself
    }
    std::vector<std::int64_t> dts;
    for (const auto& packet : testsupport::ProbePackets(path)) dts.push_back(packet.dts);
    EXPECT_EQ(dts, (std::vector<std::int64_t>{0, 2, 3}));
}

// The quality reaches the encoder: lower quality, smaller frames.
TEST(CompressedStream, QualityReachesTheEncoder) {
    testsupport::TempDir dir;
    // A detailed picture (flat areas compress alike at every quality).
    DibSection detail;
    detail.Create(kWidth, kHeight);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < detail.Stride() * kHeight; ++i) {
        seed = seed * 1664525u + 1013904223u;
        detail.Bits()[i] = std::uint8_t((seed >> 24) / 2 + (i % 97));
    }
    for (const char* h : {"fmp4", "h264", "mjpg", "mp43", "vp80"}) {
        std::int64_t sizes[2] = {};
        const std::uint32_t qualities[2] = {1500, 9500};
        for (int q = 0; q < 2; ++q) {
            const std::string path = (dir / (std::string(h) + std::to_string(q) + ".avi")).string();
            {
                CompressedFile file(path, IntraOptions(avi::MakeFourCC(h[0], h[1], h[2], h[3]), qualities[q]));
                ASSERT_EQ(file.made, 0);
                ASSERT_EQ(file.Write(detail, 0), 0);
            }
            auto packets = testsupport::ProbePackets(path);
            ASSERT_EQ(packets.size(), 1u);
            sizes[q] = packets[0].size;
        }
        EXPECT_LT(sizes[0] * 2, sizes[1]) << h;
    }
}

TEST(CompressedStream, ARecordingWithoutFramesIsStillAFile) {
    testsupport::TempDir dir;
    const std::string path = (dir / "empty.avi").string();
    {
        CompressedFile file(path, IntraOptions(0));
        ASSERT_EQ(file.made, 0);
    }
    auto stream = testsupport::ProbeStream(path);
    EXPECT_EQ(stream["codec_tag_string"], "FMP4");
    EXPECT_EQ(stream["width"], "320");
}

}   // namespace
