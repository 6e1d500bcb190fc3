// Reading AVI and WAV files back: what the writer wrote, files without a usable index, and
// damaged, cut-off or random files, which must give errors and never crash or hang.

#include "AviTestSupport.h"
#include "platform/avi/Avi.h"
#include "platform/debug/DebugOutput.h"
#include "support/FileContents.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

using namespace platform::avi;
using namespace avitest;

namespace {

// Where the chunks of the first 'movi' list end, walked independently of the library.
std::vector<std::size_t> ChunkEnds(const std::string& bytes, std::size_t& moviData) {
    moviData = bytes.find("movi") + 4;
    std::vector<std::size_t> ends;
    for (std::size_t at = moviData; at + 8 <= bytes.size() && bytes.compare(at, 4, "idx1") != 0;) {
        std::size_t end = at + 8 + U32At(bytes, at + 4);
        ends.push_back(end);
        at = end + (end & 1);
    }
    return ends;
}

// Opens a file and reads every sample of every stream; the results must be sane.
HRESULT OpenAndReadEverything(const std::string& path, int* videoFrames = nullptr) {
    std::shared_ptr<File> file;
    HRESULT hr = File::Open(path, File::Mode::Read, file);
    if (hr != 0) return hr;
    std::vector<std::uint8_t> buffer;
    for (int i = 0;; ++i) {
        std::shared_ptr<Stream> stream;
        if (file->GetStream(0, i, stream) != 0) break;
        AVISTREAMINFO info = stream->Info();
        std::vector<std::uint8_t> format;
        stream->ReadFormat(0, format);
        std::int32_t length = stream->Length();
        EXPECT_GE(length, 0);
        if (info.fccType == streamtypeVIDEO && videoFrames) *videoFrames = length;
        for (std::int32_t p = stream->Start(); p < stream->Start() + length;) {
            std::int32_t got = 0;
            HRESULT r = stream->Read(p, 4096, buffer, &got);
            EXPECT_TRUE(r == 0 || r == AVIERR_FILEREAD) << std::hex << r;
            if (r != 0 || got <= 0) break;
            EXPECT_LE(buffer.size(), std::filesystem::file_size(path));
            p += got;
        }
    }
    return 0;
}

TEST(AviReader, ReadsBackWhatTheWriterWrote) {
    testsupport::TempDir dir;
    std::string path = dir / "rec.avi";
    Recording r = WriteRecording(path, 20);
    ExpectReadsBack(path, r);

    auto a = ProbeStream(path, "a:0");
    EXPECT_EQ(a["codec_name"], "pcm_s16le");
    EXPECT_EQ(a["sample_rate"], "8000");
    EXPECT_EQ(a["nb_frames"], "16000");
    EXPECT_DOUBLE_EQ(SoundSeconds(path), 2.0);
    EXPECT_EQ(ProbeStream(path, "v:0")["nb_frames"], "20");
    RunResult decode = testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0);
    EXPECT_EQ(decode.err, "");
}

TEST(AviReader, SmallRiffsMakeAnOpenDmlFileThatReadsBack) {
    testsupport::TempDir dir;
    std::string path = dir / "odml.avi";
    Recording r = WriteRecording(path, 40, 512 * 1024);
    std::string bytes = testsupport::FileContents(path);
    int frameCount = int(std::count_if(r.frames.begin(), r.frames.end(), [](const auto& f) { return !f.empty(); }));
    EXPECT_GE(bytes.size(), std::size_t(frameCount) * 76800);
    EXPECT_LE(U32At(bytes, 4) + 8, 512u * 1024);   // the first RIFF stays within its limit
    EXPECT_EQ(bytes.substr(U32At(bytes, 4) + 8, 4), "RIFF");
    EXPECT_EQ(bytes.substr(U32At(bytes, 4) + 16, 4), "AVIX");
    for (const char* id : {"indx", "ix00", "ix01", "odml", "dmlh", "idx1"})
        EXPECT_NE(bytes.find(id), std::string::npos) << id;
    ExpectReadsBack(path, r);

    auto v = ProbeStream(path, "v:0", true);
    EXPECT_EQ(v["nb_frames"], "40");
    EXPECT_EQ(v["nb_read_frames"], std::to_string(frameCount));
    EXPECT_EQ(v["duration"], "4.000000");
    EXPECT_DOUBLE_EQ(SoundSeconds(path), 4.0);
    auto frames = DecodeBgra(path, Recording::kWidth, Recording::kHeight);
    ASSERT_EQ(frames.size(), std::size_t(frameCount));
    EXPECT_EQ(PixelAt(frames.back(), Recording::kWidth, 0, 0), TopColour(39));
}

TEST(AviReader, WithoutAUsableIndexTheMovieListIsScanned) {
    testsupport::TempDir dir;
    std::string path = dir / "rec.avi";
    Recording r = WriteRecording(path, 12);
    std::string bytes = testsupport::FileContents(path);
    std::size_t idx1 = bytes.rfind("idx1");
    ASSERT_NE(idx1, std::string::npos);
    std::size_t movi = bytes.find("movi");

    std::string noIndex = bytes.substr(0, idx1);
    PutU32At(noIndex, 4, std::uint32_t(noIndex.size() - 8));
    WriteBytes(dir / "noindex.avi", noIndex);
    ExpectReadsBack(dir / "noindex.avi", r);

    std::string wrongIndex = bytes;
    for (std::size_t e = idx1 + 8; e + 16 <= wrongIndex.size(); e += 16) PutU32At(wrongIndex, e + 8, 0x7FFFFFF0);
    WriteBytes(dir / "wrongindex.avi", wrongIndex);
    ExpectReadsBack(dir / "wrongindex.avi", r);

    // Some writers count the index offsets from the start of the file.
    std::string absolute = bytes;
    for (std::size_t e = idx1 + 8; e + 16 <= absolute.size(); e += 16)
        PutU32At(absolute, e + 8, U32At(absolute, e + 8) + std::uint32_t(movi));
    WriteBytes(dir / "absolute.avi", absolute);
    ExpectReadsBack(dir / "absolute.avi", r);

    // The provisional header of a file that was never completed: sizes 0, no index.
    std::string unfinished = noIndex;
    PutU32At(unfinished, 4, 0);
    PutU32At(unfinished, movi - 4, 0);
    WriteBytes(dir / "unfinished.avi", unfinished);
    ExpectReadsBack(dir / "unfinished.avi", r);
}

TEST(AviReader, CutOffFilesGiveAnErrorOrTheWholeChunksBeforeTheCut) {
    testsupport::TempDir dir;
    std::string path = dir / "whole.avi";
    std::vector<int> positions = {0, 1, 2, 5, 6, 7};
    {
        std::shared_ptr<File> file;
        ASSERT_EQ(File::Open(path, File::Mode::Create, file), 0);
        std::shared_ptr<Stream> stream;
        ASSERT_EQ(file->CreateStream(VideoInfo(64, 48, 10), stream), 0);
        BITMAPINFOHEADER format = RgbFormat(64, 48);
        ASSERT_EQ(stream->SetFormat(0, &format, sizeof format), 0);
        for (int p : positions) {
            std::vector<std::uint8_t> frame = MakeFrame(64, 48, p);
            ASSERT_EQ(stream->Write(p, 1, frame.data(), frame.size(), 0), 0);
        }
        ASSERT_EQ(file->Close(), 0);
    }
    std::string bytes = testsupport::FileContents(path);
    std::size_t moviData = 0;
    std::vector<std::size_t> ends = ChunkEnds(bytes, moviData);
    ASSERT_EQ(ends.size(), 8u);   // 6 frames, 2 empty positions
    std::size_t frameChunk = ends[1] - ends[0];
    std::size_t idx1 = bytes.rfind("idx1");

    struct Cut {
        std::size_t at;
        int chunks;   // whole chunks left; -1: the file must not open
    };
    const Cut cuts[] = {
        {0, -1},
        {3, -1},
        {11, -1},
        {12, -1},
        {20, -1},
        {40, -1},   // RIFF, hdrl, 'avih'
        {100, -1},
        {200, -1},
        {moviData - 20, -1},
        {moviData - 6, -1},   // stream list, reserve, 'movi' header
        {moviData, 0},
        {moviData + 5, 0},   // no whole chunk
        {ends[0], 1},
        {ends[0] + 3, 1},
        {ends[0] + frameChunk / 2, 1},   // inside the second chunk
        {ends[2], 3},
        {ends[3] + 4, 4},
        {ends[4], 5},       // around the empty chunks
        {ends[7] - 1, 7},   // one byte short of the last
        {idx1 + 6, 8},
        {idx1 + 8 + 5 * 16 + 3, 8},
        {bytes.size() - 1, 8},   // inside the index
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut.at));
        std::string cutPath = dir / ("cut" + std::to_string(cut.at) + ".avi");
        WriteBytes(cutPath, bytes.substr(0, cut.at));
        platform::DebugCapture quiet;
        std::shared_ptr<File> file;
        HRESULT hr = File::Open(cutPath, File::Mode::Read, file);
        if (cut.chunks < 0) {
            EXPECT_TRUE(hr == AVIERR_FILEREAD || hr == AVIERR_BADFORMAT) << std::hex << hr;
            continue;
        }
        ASSERT_EQ(hr, 0);
        std::shared_ptr<Stream> stream;
        ASSERT_EQ(file->GetStream(streamtypeVIDEO, 0, stream), 0);
        ASSERT_EQ(stream->Length(), cut.chunks);
        std::vector<std::uint8_t> buffer;
        for (int p = 0; p < cut.chunks; ++p) {
            ASSERT_EQ(stream->Read(p, 1, buffer), 0);
            bool written = std::find(positions.begin(), positions.end(), p) != positions.end();
            EXPECT_TRUE(buffer == (written ? MakeFrame(64, 48, p) : std::vector<std::uint8_t>())) << p;
        }
        if (cut.chunks >= 2) {
            // ffmpeg decodes the same whole frames (it may name a cut-off last packet).
            int whole = int(std::count_if(positions.begin(), positions.end(), [&](int p) { return p < cut.chunks; }));
            EXPECT_EQ(ProbeStream(cutPath, "v:0", true)["nb_read_frames"], std::to_string(whole));
            EXPECT_EQ(
                testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", cutPath, "-f", "null", "-"}).exitCode, 0);
        }
    }
}

TEST(AviReader, DamagedSizeFieldsAreRejectedOrContained) {
    testsupport::TempDir dir;
    std::string path = dir / "rec.avi";
    Recording r = WriteRecording(path, 8);
    std::string bytes = testsupport::FileContents(path);
    std::size_t strl = bytes.find("strl"), strh = bytes.find("strh"), strf = bytes.find("strf");
    std::size_t movi = bytes.find("movi"), idx1 = bytes.rfind("idx1"), junk = bytes.find("JUNK");
    struct Patch {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        bool opens;
    };
    const Patch patches[] = {
        {"RIFF size huge", 4, 0xFFFFFFF0u, true},
        {"hdrl size huge", 16, 0xFFFFFFF0u, false},
        {"hdrl size tiny", 16, 2, false},
        {"avih size huge", 28, 0x7FFFFFF0u, false},
        {"strl size huge", strl - 4, 0xFFFFFFF0u, false},
        {"strh size zero", strh + 4, 0, false},
        {"strh size huge", strh + 4, 0xFFFFFFF0u, false},
        {"strf size huge", strf + 4, 0xFFFFFFF0u, false},
        {"strf size odd", strf + 4, 41, false},
        {"JUNK size huge", junk + 4, 0xFFFFFFF0u, false},
        {"movi size huge", movi - 4, 0xFFFFFFF0u, true},
        {"movi size tiny", movi - 4, 1, true},
        {"chunk size huge", movi + 8, 0xFFFFFFF0u, true},
        {"idx1 size huge", idx1 + 4, 0xFFFFFFF0u, true},
        {"idx1 size odd", idx1 + 4, 17, true},
        {"scale zero", strh + 8 + 20, 0, true},
        {"sample size huge", bytes.find("strh", strh + 4) + 8 + 44, 0x7FFFFFFFu, true},
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.what);
        std::string damaged = bytes;
        PutU32At(damaged, p.at, p.value);
        std::string damagedPath = dir / "damaged.avi";
        WriteBytes(damagedPath, damaged);
        platform::DebugCapture quiet;
        HRESULT hr = OpenAndReadEverything(damagedPath);
        if (p.opens) {
            EXPECT_EQ(hr, 0);
        } else {
            EXPECT_TRUE(hr == AVIERR_FILEREAD || hr == AVIERR_BADFORMAT) << std::hex << hr;
        }
    }
}

TEST(AviReader, RandomAndMutatedFilesNeverCrash) {
    testsupport::TempDir dir;
    std::string path = dir / "rec.avi";
    WriteRecording(path, 6);
    std::string valid = testsupport::FileContents(path);
    std::string odmlPath = dir / "odml.avi";
    WriteRecording(odmlPath, 12, 256 * 1024);
    std::string odml = testsupport::FileContents(odmlPath);

    std::mt19937 random(20240611);
    platform::DebugCapture quiet;
    std::string target = dir / "fuzz.avi";
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        int kind = round % 4;
        if (kind == 0) {   // random bytes
            bytes.resize(random() % 4096);
            for (char& c : bytes) c = char(random());
        } else if (kind == 1) {   // a RIFF AVI header, then random bytes
            bytes = std::string("RIFF\0\0\0\0AVI LIST", 16);
            bytes.resize(16 + random() % 4096);
            for (std::size_t i = 16; i < bytes.size(); ++i) bytes[i] = char(random());
            PutU32At(bytes, 4, std::uint32_t(random()));
        } else {   // a valid file (AVI 1.0 or OpenDML) with bytes changed and maybe cut off
            bytes = kind == 2 ? valid : odml;
            int changes = 1 + int(random() % 16);
            for (int c = 0; c < changes; ++c) {
                std::size_t at = random() % bytes.size();
                // Mostly the headers and indexes, where the size fields are.
                if (random() % 2) at = random() % std::min<std::size_t>(bytes.size(), 70000);
                bytes[at] = char(random());
            }
            if (random() % 3 == 0) bytes.resize(random() % bytes.size());
        }
        WriteBytes(target, bytes);
        HRESULT hr = OpenAndReadEverything(target);
        EXPECT_TRUE(hr == 0 || hr == AVIERR_FILEREAD || hr == AVIERR_BADFORMAT) << round << std::hex << hr;
        if (kind == 0) {
            EXPECT_NE(hr, 0) << round;
        }
    }
}

TEST(AviReader, WaveFileOpensAsOneSoundStream) {
    testsupport::TempDir dir;
    std::string path = dir / "tone.wav";
    ASSERT_TRUE(MakeWave(path, 22050, 2, 1.5));
    RunResult pcm = testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "s16le", "-"});
    ASSERT_EQ(pcm.exitCode, 0);
    ASSERT_EQ(pcm.out.size(), std::size_t(22050 * 1.5) * 4);

    std::shared_ptr<File> file;
    ASSERT_EQ(File::Open(path, File::Mode::Read, file), 0);
    std::shared_ptr<Stream> stream;
    EXPECT_EQ(file->GetStream(streamtypeVIDEO, 0, stream), AVIERR_NODATA);
    ASSERT_EQ(file->GetStream(streamtypeAUDIO, 0, stream), 0);
    file.reset();
    AVISTREAMINFO info = stream->Info();
    EXPECT_EQ(info.fccType, streamtypeAUDIO);
    EXPECT_EQ(info.dwScale, 4u);
    EXPECT_EQ(info.dwRate, 22050u * 4);
    EXPECT_EQ(info.dwSampleSize, 4u);
    EXPECT_EQ(stream->Length(), std::int32_t(22050 * 1.5));
    std::vector<std::uint8_t> format;
    ASSERT_EQ(stream->ReadFormat(0, format), 0);
    ASSERT_GE(format.size(), sizeof(WAVEFORMATEX));
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, format.data(), sizeof wfx);
    EXPECT_EQ(wfx.wFormatTag, 1);
    EXPECT_EQ(wfx.nChannels, 2);
    EXPECT_EQ(wfx.nSamplesPerSec, 22050u);
    EXPECT_EQ(wfx.wBitsPerSample, 16);
    std::vector<std::uint8_t> samples;
    std::int32_t read = 0;
    ASSERT_EQ(stream->Read(0, stream->Length(), samples, &read), 0);
    EXPECT_EQ(read, stream->Length());
    EXPECT_EQ(std::string(samples.begin(), samples.end()), pcm.out);

    std::shared_ptr<Stream> direct;
    ASSERT_EQ(OpenStreamFromFile(path, streamtypeAUDIO, 0, direct), 0);
    EXPECT_EQ(direct->Length(), stream->Length());
    EXPECT_EQ(OpenStreamFromFile(path, streamtypeVIDEO, 0, direct), AVIERR_NODATA);
}

TEST(AviReader, WaveFilesOfOtherShapes) {
    testsupport::TempDir dir;
    platform::DebugCapture debug;
    auto wave = [](std::uint32_t fmtSize, std::uint32_t dataSize, std::size_t dataBytes) {
        std::string b = std::string("RIFF\0\0\0\0WAVEfmt ", 16);
        b.append(4, '\0');
        PutU32At(b, 16, fmtSize);
        std::string fmt(fmtSize, '\0');
        PutU32At(fmt, 0, 1 | (1 << 16));   // PCM, mono
        PutU32At(fmt, 4, 8000);
        PutU32At(fmt, 8, 16000);
        PutU32At(fmt, 12, 2 | (16 << 16));
        b += fmt;
        b += std::string("LIST\4\0\0\0INFO", 12);   // a chunk to skip
        b += "data";
        b.append(4, '\0');
        PutU32At(b, b.size() - 4, dataSize);
        for (std::size_t i = 0; i < dataBytes; ++i) b += char(i * 3);
        PutU32At(b, 4, std::uint32_t(b.size() - 8));
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        HRESULT result;
        std::int32_t length;
    };
    const Case cases[] = {
        {"16-byte format", wave(16, 2000, 2000), 0, 1000},
        {"data size beyond the end (writer stopped)", wave(18, 0x7FFFFFF0u, 2001), 0, 1000},
        {"no samples", wave(18, 0, 0), 0, 0},
        {"format too short", wave(10, 200, 200), AVIERR_BADFORMAT, 0},
        {"cut in the format", wave(18, 200, 200).substr(0, 30), AVIERR_FILEREAD, 0},
        {"cut in the data header", wave(18, 200, 200).substr(0, 54), AVIERR_FILEREAD, 0},
        {"not a RIFF", std::string("RIFX\0\0\0\0WAVE", 12), AVIERR_BADFORMAT, 0},
        {"other RIFF form", std::string("RIFF\4\0\0\0RMID", 12), AVIERR_BADFORMAT, 0},
        {"empty", std::string(), AVIERR_FILEREAD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / "shape.wav";
        WriteBytes(path, c.bytes);
        std::shared_ptr<Stream> stream;
        ASSERT_EQ(OpenStreamFromFile(path, streamtypeAUDIO, 0, stream), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(stream->Length(), c.length);
        std::vector<std::uint8_t> format;
        ASSERT_EQ(stream->ReadFormat(0, format), 0);
        EXPECT_EQ(format.size(), sizeof(WAVEFORMATEX));
        if (c.length > 0) {
            std::vector<std::uint8_t> samples;
            ASSERT_EQ(stream->Read(c.length - 1, 1, samples), 0);
            EXPECT_EQ(samples[1], std::uint8_t((2 * (c.length - 1) + 1) * 3));
        }
    }
    std::shared_ptr<File> file;
    EXPECT_EQ(File::Open(dir / "missing.wav", File::Mode::Read, file), AVIERR_FILEOPEN);
    EXPECT_EQ(File::Open(dir.Path().string(), File::Mode::Read, file), AVIERR_FILEOPEN);
    EXPECT_TRUE(debug.Contains("AVI: cannot open"));
}

TEST(AviReader, EditableCopyOutlivesItsFile) {
    testsupport::TempDir dir;
    std::string path = dir / "rec.avi";
    Recording r = WriteRecording(path, 9);
    std::shared_ptr<Stream> copy;
    {
        std::shared_ptr<File> file;
        ASSERT_EQ(File::Open(path, File::Mode::Read, file), 0);
        std::shared_ptr<Stream> stream;
        ASSERT_EQ(file->GetStream(streamtypeVIDEO, 0, stream), 0);
        ASSERT_EQ(CreateEditableStream(stream, copy), 0);
        ASSERT_EQ(file->Close(), 0);
    }
    std::filesystem::remove(path);   // the open data stays readable
    EXPECT_EQ(copy->Info().fccType, streamtypeVIDEO);
    EXPECT_EQ(copy->Length(), 9);
    std::vector<std::uint8_t> buffer;
    for (int p = 0; p < 9; ++p) {
        ASSERT_EQ(copy->Read(p, 1, buffer), 0);
        EXPECT_TRUE(buffer == r.frames[std::size_t(p)]) << p;
    }
    std::vector<std::uint8_t> format;
    ASSERT_EQ(copy->ReadFormat(0, format), 0);
    EXPECT_EQ(format.size(), sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(copy->Write(9, 1, buffer.data(), buffer.size(), 0), AVIERR_READONLY);

    std::shared_ptr<Stream> none;
    EXPECT_EQ(CreateEditableStream(nullptr, none), AVIERR_BADPARAM);
    platform::DebugCapture debug;
    std::shared_ptr<File> writing;
    ASSERT_EQ(File::Open(dir / "new.avi", File::Mode::Create, writing), 0);
    std::shared_ptr<Stream> written;
    ASSERT_EQ(writing->CreateStream(VideoInfo(64, 48, 10), written), 0);
    EXPECT_EQ(CreateEditableStream(written, none), AVIERR_UNSUPPORTED);
    EXPECT_TRUE(debug.Contains("cannot be copied"));
    writing.reset();
}

}   // namespace
