// CAviFile against a real registry file, the real compressor list and the real compressors;
// every file it writes is read back by ffprobe and ffmpeg and its stream header as bytes.

#include "CodecExpectations.h"
#include "HiveTestSupport.h"
#include "support/MediaReaders.h"
#include "TestFrames.h"

#include "common/RecordingState.h"
#include "platform/debug/DebugOutput.h"
#include "recorder/AviFile.h"
#include "settings/CompressorList.h"
#include "settings/RegSettings.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace avi = platform::avi;
namespace codec = platform::codec;
namespace fs = std::filesystem;
using platform::DibSection;
using platform::com::E_FAIL;
using platform::com::E_INVALIDARG;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr std::uint32_t kXvid = avi::MakeFourCC('x', 'v', 'i', 'd');

const DibSection& Frame(int variant, int width = kWidth, int height = kHeight) {
    static std::vector<std::unique_ptr<DibSection>> frames;
    auto frame = std::make_unique<DibSection>();
    frame->Create(width, height);
    testsupport::PaintTestFrame(*frame, variant);
    frames.push_back(std::move(frame));
    return *frames.back();
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int IndexOf(std::uint32_t handler) {
    for (int i = 0; CompressorList && i < CompressorList->count; ++i)
        if (CompressorList->records[i].fccHandler == handler) return i;
    return -1;
}

// A private registry, the compressor list as the settings page builds it, and the capture
// settings the recorder loads (5 fps, quality 80).
class AviFileTest : public testing::Test {
protected:
    AviFileTest() {
        BuildCompressorList();
        g_recording.Reset();
        g_recording.CurrentFrameRate = 5;
        g_recording.CurrentQuality = 80;
    }
    ~AviFileTest() override { ReleaseCompressorList(); }

    void ChooseCompressor(const std::string& description) {
        CRegSettings().WriteString(kSectionAVSettings, "VideoCompression", description);
    }
    std::string RecordPath() const { return (dir / "~Record.avi").string(); }

    registrytest::ScopedHive hive;
    testsupport::TempDir dir;
};

// The frames of a recording with gaps and repeats, ending on repeats.
const std::uint32_t kPositions[] = {0, 1, 2, 3, 5, 6, 9};
const int kVariants[] = {0, 0, 1, 1, 2, 3, 3};
const int kShown[] = {0, 0, 1, 1, 1, 2, 3, 3, 3, 3};

void Record(CAviFile& writer) {
    for (int k = 0; k < 7; ++k) ASSERT_EQ(writer.AppendNewFrame(Frame(kVariants[k]), kPositions[k]), 0) << k;
}

void ExpectShows(const std::string& path, int tolerance) {
    auto video = testsupport::DecodeVideo(path, kWidth, kHeight);
    EXPECT_EQ(video.run.exitCode, 0);
    EXPECT_EQ(video.run.err, "");
    for (int p = 0; p < 10; ++p) {
        ASSERT_NE(video.ShownAt(p), nullptr) << p;
        EXPECT_EQ(testsupport::CheckTestFrame(*video.ShownAt(p), kWidth, kHeight, kShown[p], tolerance), "") << p;
    }
}

std::vector<std::uint32_t> ListedHandlers() {
    std::vector<std::uint32_t> handlers;
    codec::ICINFO info;
    for (std::uint32_t i = 0; codec::SystemCompressors().Info(codec::ICTYPE_VIDEO, i, info); ++i)
        if (info.fccHandler != kXvid) handlers.push_back(info.fccHandler);
    return handlers;
}

class EveryListedCompressor : public AviFileTest, public testing::WithParamInterface<std::uint32_t> {};

TEST_P(EveryListedCompressor, RecordsAFileThatReadsBack) {
    const std::uint32_t handler = GetParam();
    const int index = IndexOf(handler);
    ASSERT_GE(index, 0) << avi::FourCCToString(handler) << " is not in the compressor list";
    const std::string description = CompressorList->records[index].szDescription;
    const auto* expected = testsupport::ExpectationFor(handler);
    ASSERT_NE(expected, nullptr);
    ChooseCompressor(description);

    platform::DebugCapture debug;
    {
        CAviFile writer;
        ASSERT_EQ(writer.Initialise(RecordPath(), kWidth, kHeight), 0);
        Record(writer);
        writer.ReleaseMemory();
    }
    EXPECT_TRUE(
        debug.Contains("CAviFile::Initialise , *Found*, counter: " + std::to_string(index) + ", Desc: " + description));

    auto stream = testsupport::ProbeStream(RecordPath());
    EXPECT_EQ(stream["codec_name"], expected->codecName);
    EXPECT_EQ(stream["codec_tag_string"], expected->codecTag);
    EXPECT_EQ(stream["width"], "320");
    EXPECT_EQ(stream["height"], "240");
    EXPECT_EQ(stream["r_frame_rate"], "5/1");
    EXPECT_EQ(stream["nb_frames"], "10");
    EXPECT_EQ(stream["duration"], "2.000000");

    auto header = testsupport::ReadStoredStreamHeader(RecordPath());
    ASSERT_TRUE(header.found);
    EXPECT_EQ(header.fccType, avi::streamtypeVIDEO);
    EXPECT_EQ(header.fccHandler, handler);
    EXPECT_EQ(header.scale, 5u);
    EXPECT_EQ(header.rate, 25u);
    EXPECT_EQ(header.length, 10u);
    EXPECT_EQ(header.quality, 8000u);
    EXPECT_EQ(header.suggestedBufferSize, std::uint32_t(kWidth * kHeight * 4));
    EXPECT_EQ(header.frameLeft, 0);
    EXPECT_EQ(header.frameTop, 0);
    EXPECT_EQ(header.frameRight, kWidth);
    EXPECT_EQ(header.frameBottom, kHeight);
    EXPECT_EQ(header.name, "Video Stream");

    // Repeats cost no packet: the changes, and the last position again (the end is still).
    std::vector<std::int64_t> packets;
    for (const auto& p : testsupport::ProbePackets(RecordPath())) packets.push_back(p.dts);
    EXPECT_EQ(packets, (std::vector<std::int64_t>{0, 2, 5, 6, 9}));
    ExpectShows(RecordPath(), expected->tolerance);
}

std::string HandlerName(const testing::TestParamInfo<std::uint32_t>& info) {
    std::string name = avi::FourCCToString(info.param);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Frames handed over with gaps, repeats the caller knows of and repeats it does not, ending on
// repeats: written through the queue, the file holds the same packets at the same positions and
// decodes to the same pictures as written directly.
TEST_P(EveryListedCompressor, AQueuedRecordingIsTheDirectOne) {
    const int index = IndexOf(GetParam());
    ASSERT_GE(index, 0);
    ChooseCompressor(CompressorList->records[index].szDescription);
    struct Step {
        std::uint32_t position;
        int variant;   // -1: the picture of the step before, and the caller says so
    };
    const Step steps[] = {{0, 0}, {1, -1}, {2, 1}, {3, 1}, {5, 2}, {6, -1}, {9, 3}, {10, -1}, {12, -1}};
    // As the capture loop does: each new picture painted into the bitmap the writer lends
    // (lend), or always into the caller's own.
    const auto record = [&](const std::string& path, CAviFile::Encoding encoding, bool lend) {
        DibSection bitmap;
        ASSERT_TRUE(bitmap.Create(kWidth, kHeight));
        g_recording.CurrentFrameRate = 5;   // as the recorder loads them for each recording
        g_recording.CurrentQuality = 80;
        CAviFile writer;
        ASSERT_EQ(writer.Initialise(path, kWidth, kHeight, encoding), 0);
        DibSection* picture = &bitmap;
        for (const Step& step : steps) {
            if (step.variant >= 0) {
                if (lend) picture = &writer.BitmapToFill(bitmap);
                testsupport::PaintTestFrame(*picture, step.variant);
            }
            ASSERT_EQ(writer.AppendNewFrame(*picture, step.position, step.variant < 0), 0) << step.position;
        }
        writer.ReleaseMemory();
    };
    const std::string direct = (dir / "direct.avi").string();
    record(direct, CAviFile::Encoding::Direct, true);
    const auto directPackets = testsupport::ProbePackets(direct);
    const auto directVideo = testsupport::DecodeVideo(direct, kWidth, kHeight);
    ASSERT_FALSE(directPackets.empty());
    for (bool lend : {true, false}) {
        SCOPED_TRACE(lend ? "pictures in the queue's bitmaps" : "pictures copied from the caller's bitmap");
        const std::string queued = (dir / (lend ? "queued-lent.avi" : "queued-copied.avi")).string();
        record(queued, CAviFile::Encoding::Queued, lend);

        const auto queuedPackets = testsupport::ProbePackets(queued);
        ASSERT_EQ(queuedPackets.size(), directPackets.size());
        for (std::size_t i = 0; i < directPackets.size(); ++i) {
            EXPECT_EQ(queuedPackets[i].dts, directPackets[i].dts) << i;
            EXPECT_EQ(queuedPackets[i].size, directPackets[i].size) << i;
            EXPECT_EQ(queuedPackets[i].key, directPackets[i].key) << i;
        }
        const auto queuedVideo = testsupport::DecodeVideo(queued, kWidth, kHeight);
        EXPECT_EQ(queuedVideo.run.exitCode, 0);
        EXPECT_EQ(queuedVideo.positions, directVideo.positions);
        ASSERT_EQ(queuedVideo.frames.size(), directVideo.frames.size());
        for (std::size_t i = 0; i < directVideo.frames.size(); ++i)
            EXPECT_TRUE(queuedVideo.frames[i] == directVideo.frames[i]) << "frame " << i;
        EXPECT_EQ(testsupport::ProbeStream(queued)["nb_frames"], "13");
    }
}

INSTANTIATE_TEST_SUITE_P(CompressorList, EveryListedCompressor, testing::ValuesIn(ListedHandlers()), HandlerName);

TEST_F(AviFileTest, FindsTheDescriptionWhateverItsLetterCase) {
    const std::uint32_t mjpg = avi::MakeFourCC('m', 'j', 'p', 'g');
    const int index = IndexOf(mjpg);
    ASSERT_GE(index, 0);
    ChooseCompressor(Upper(CompressorList->records[index].szDescription));
    platform::DebugCapture debug;
    CAviFile writer;
    ASSERT_EQ(writer.Initialise(RecordPath(), kWidth, kHeight), 0);
    ASSERT_EQ(writer.AppendNewFrame(Frame(2), 0), 0);
    writer.ReleaseMemory();
    EXPECT_TRUE(debug.Contains("*Found*, counter: " + std::to_string(index) +
                               ", Desc: " + CompressorList->records[index].szDescription));
    EXPECT_EQ(testsupport::ReadStoredStreamHeader(RecordPath()).fccHandler, mjpg);
    EXPECT_EQ(testsupport::ProbeStream(RecordPath())["codec_tag_string"], "MJPG");
}

// Nothing stored: the default description names no compressor here, so the handler is 0 and
// the default compressor records.
TEST_F(AviFileTest, AnUnknownDescriptionRecordsWithTheDefaultCompressor) {
    for (const char* stored : {static_cast<const char*>(nullptr), "Some Codec That Is Not Installed"}) {
        if (stored) ChooseCompressor(stored);
        platform::DebugCapture debug;
        {
            CAviFile writer;
            ASSERT_EQ(writer.Initialise(RecordPath(), kWidth, kHeight), 0);
            Record(writer);
        }
        EXPECT_FALSE(debug.Contains("*Found*"));
        EXPECT_EQ(testsupport::ReadStoredStreamHeader(RecordPath()).fccHandler, 0u);
        EXPECT_EQ(testsupport::ProbeStream(RecordPath())["codec_tag_string"], "FMP4");
        ExpectShows(RecordPath(), 12);
        g_recording.CurrentFrameRate = 5;   // the writer's release set them to 0
        g_recording.CurrentQuality = 80;
    }
}

TEST_F(AviFileTest, DeletesAnOldRecordingFirst) {
    {
        std::ofstream old(RecordPath(), std::ios::binary);
        old << std::string(100000, 'x');
    }
    // A second name for the old file: deleted, the old content stays there; overwritten, it would not.
    fs::create_hard_link(RecordPath(), dir / "old-copy");
    CAviFile writer;
    ASSERT_EQ(writer.Initialise(RecordPath(), kWidth, kHeight), 0);
    ASSERT_EQ(writer.AppendNewFrame(Frame(1), 0), 0);
    writer.ReleaseMemory();
    EXPECT_EQ(fs::file_size(dir / "old-copy"), 100000u);
    EXPECT_EQ(fs::hard_link_count(RecordPath()), 1u);
    EXPECT_EQ(testsupport::ProbeStream(RecordPath())["nb_frames"], "1");
}

TEST_F(AviFileTest, ReleaseMemoryTwiceOnlyWritesItsTextsAgain) {
    platform::DebugCapture debug;
    {
        CAviFile writer;
        ASSERT_EQ(writer.Initialise(RecordPath(), kWidth, kHeight), 0);
        ASSERT_EQ(writer.AppendNewFrame(Frame(1), 0), 0);
        writer.ReleaseMemory();
        EXPECT_EQ(g_recording.CurrentFrameRate, 0);
        EXPECT_EQ(g_recording.CurrentQuality, 0);
        g_recording.CurrentFrameRate = 7;
        g_recording.CurrentQuality = 60;
        debug.Clear();
        writer.ReleaseMemory();
        EXPECT_EQ(debug.Text(), "CAviFile::ReleaseMemory() Started\nCAviFile::ReleaseMemory() Ended\n");
        EXPECT_EQ(g_recording.CurrentFrameRate, 0);
        EXPECT_EQ(g_recording.CurrentQuality, 0);
        debug.Clear();
    }   // the destructor releases once more
    EXPECT_EQ(debug.Text(), "CAviFile::ReleaseMemory() Started\nCAviFile::ReleaseMemory() Ended\n");
    EXPECT_EQ(testsupport::ProbeStream(RecordPath())["nb_frames"], "1");
    EXPECT_EQ(testsupport::DecodeVideo(RecordPath(), kWidth, kHeight).run.err, "");
}

TEST_F(AviFileTest, ARecordingWithoutFramesIsAFile) {
    {
        CAviFile writer;
        ASSERT_EQ(writer.Initialise(RecordPath(), kWidth, kHeight), 0);
    }
    auto stream = testsupport::ProbeStream(RecordPath());
    EXPECT_EQ(stream["codec_tag_string"], "FMP4");
    EXPECT_EQ(stream["width"], "320");
    EXPECT_EQ(testsupport::ReadStoredStreamHeader(RecordPath()).name, "Video Stream");
}

// Each failure of Initialise: its text, the closing text, E_FAIL, and an empty writer after.
TEST_F(AviFileTest, AFailedInitialiseLeavesTheWriterEmpty) {
    const std::string kFailed = "CAVIFile:Initialise : Error Occured While Rendering the Movie";
    const std::uint32_t h263 = avi::MakeFourCC('h', '2', '6', '3');
    ASSERT_GE(IndexOf(h263), 0);
    struct Case {
        const char* what;
        std::string path;
        int width, height, frameRate;
        std::string compressor;
        std::string text;
    } cases[] = {
        {"no folder", (dir / "missing" / "~Record.avi").string(), kWidth, kHeight, 5, "",
         "CAVIFile:Initialise : Unable to Create the Movie File"},
        {"no size", RecordPath(), 0, kHeight, 5, "", "CAVIFile:Initialise : Unable to Allocate Memory"},
        {"no frame rate", RecordPath(), kWidth, kHeight, 0, "", "CAVIFile:Initialise : Unable to Create Stream"},
        {"a size the compressor refuses", RecordPath(), 2560, 1440, 5,
         CompressorList->records[IndexOf(h263)].szDescription,
         "CAVIFile:Initialise : Unable to Create Compressed Stream \nCompression is not supported for this type of data."},
        {"a listed compressor that is gone", RecordPath(), kWidth, kHeight, 5, "Ghost Codec",
         "CAVIFile:Initialise : Unable to Create Compressed Stream \nA suitable compressor cannot be found."},
    };
    // The list names a compressor the machine no longer has.
    ASSERT_LT(CompressorList->count, kCompressorListCapacity);
    codec::ICINFO& ghost = CompressorList->records[CompressorList->count++];
    ghost = codec::ICINFO{};
    ghost.fccType = codec::ICTYPE_VIDEO;
    ghost.fccHandler = avi::MakeFourCC('g', 'h', 's', 't');
    std::strcpy(ghost.szDescription, "Ghost Codec");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChooseCompressor(c.compressor);
        g_recording.CurrentFrameRate = c.frameRate;
        g_recording.CurrentQuality = 80;
        platform::DebugCapture debug;
        CAviFile writer;
        EXPECT_EQ(writer.Initialise(c.path, c.width, c.height), E_FAIL);
        const std::string text = debug.Text();
        const auto failure = text.find(c.text);
        ASSERT_NE(failure, std::string::npos) << text;
        const auto release =
            text.find("CAviFile::ReleaseMemory() Ended\n", text.find("CAviFile::ReleaseMemory() Started\n", failure));
        ASSERT_NE(release, std::string::npos) << text;
        EXPECT_NE(text.find(kFailed, release), std::string::npos) << text;
        EXPECT_EQ(g_recording.CurrentFrameRate, 0);   // the release inside Initialise resets them, too
        debug.Clear();
        EXPECT_EQ(writer.AppendNewFrame(Frame(1), 0), E_INVALIDARG);
        EXPECT_EQ(debug.Text(), "CAVIFile:AppendNewFrame : GetDIBits Failed\n");
    }
}

TEST_F(AviFileTest, AppendNewFrameReportsEachFailure) {
    CAviFile empty;
    platform::DebugCapture debug;
    EXPECT_EQ(empty.AppendNewFrame(Frame(1), 0), E_INVALIDARG);
    EXPECT_EQ(debug.Text(), "CAVIFile:AppendNewFrame : GetDIBits Failed\n");

    CAviFile writer;
    ASSERT_EQ(writer.Initialise(RecordPath(), kWidth, kHeight), 0);
    debug.Clear();
    // Another size than the recording's.
    EXPECT_EQ(writer.AppendNewFrame(Frame(1, 640, 480), 0), avi::AVIERR_BADFORMAT);
    EXPECT_EQ(debug.Text(), "CAVIFile:AppendNewFrame : Unable to Set Format\n");
    // A bitmap without pixels.
    debug.Clear();
    DibSection none;
    EXPECT_EQ(writer.AppendNewFrame(none, 0), avi::AVIERR_BADFORMAT);
    EXPECT_EQ(debug.Text(), "CAVIFile:AppendNewFrame : Unable to Set Format\n");
    // A position already written.
    ASSERT_EQ(writer.AppendNewFrame(Frame(1), 4), 0);
    debug.Clear();
    EXPECT_EQ(writer.AppendNewFrame(Frame(2), 4), E_FAIL);
    EXPECT_EQ(debug.Text().rfind("Error in AviFile::AppendNewFrame.---AVIStreamWrite Failed, Error: ", 0), 0u)
        << debug.Text();
    // The recording goes on.
    EXPECT_EQ(writer.AppendNewFrame(Frame(3), 5), 0);
    writer.ReleaseMemory();
    auto video = testsupport::DecodeVideo(RecordPath(), kWidth, kHeight);
    EXPECT_EQ(video.run.err, "");
    EXPECT_EQ(video.positions, (std::vector<std::int64_t>{4, 5}));
}

// The disk fills during the recording, and nothing is left for the index either: the frames
// written before the failure stay, every later frame is refused and reported, and the file is a
// complete AVI without an index that says how long it is, not one ending in half an index.
TEST_F(AviFileTest, AFullDiskKeepsTheFramesWrittenAndCompletesTheFileWithoutItsIndex) {
    const fs::path small = dir / "small";
    testsupport::SmallDisk disk(small, 192 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no small disk here: " << disk.Why();
    const std::string path = (small / "~Record.avi").string();
    const DibSection* frames[] = {&Frame(0), &Frame(1), &Frame(2), &Frame(3)};
    CAviFile writer;
    ASSERT_EQ(writer.Initialise(path, kWidth, kHeight), 0);
    std::uint32_t position = 0;
    for (; position < 5000; ++position)
        if (writer.AppendNewFrame(*frames[position % 4], position) != 0) break;
    ASSERT_LT(position, 5000u) << "the disk never filled";
    ASSERT_GT(position, 4u);
    EXPECT_TRUE(writer.WriteFailed());
    // Once refused, always refused: the file has no room for the rest.
    EXPECT_EQ(writer.AppendNewFrame(*frames[0], position + 1), E_FAIL);
    // Whatever room the cut-off frame left goes to another file: none for the index.
    {
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::vector<char> block(4096, 'x');
        while (filler.write(block.data(), block.size())) {}
    }
    writer.ReleaseMemory();

    const auto facts = testsupport::ProbeStream(path);
    ASSERT_TRUE(facts.count("nb_frames")) << path;
    EXPECT_EQ(facts.at("nb_frames"), std::to_string(position));
    auto video = testsupport::DecodeVideo(path, kWidth, kHeight);
    EXPECT_EQ(video.run.exitCode, 0);
    EXPECT_EQ(video.run.err, "");
    ASSERT_EQ(video.frames.size(), std::size_t(position));
    for (std::uint32_t p = 0; p < position; ++p)
        EXPECT_EQ(testsupport::CheckTestFrame(video.frames[p], kWidth, kHeight, int(p % 4), 40), "") << p;
    // The library reads it back as a stream of that length (the merge's reader).
    std::shared_ptr<avi::Stream> stream;
    ASSERT_EQ(avi::OpenStreamFromFile(path, avi::streamtypeVIDEO, 0, stream), 0);
    EXPECT_EQ(stream->Length(), std::int32_t(position));
}

}   // namespace
