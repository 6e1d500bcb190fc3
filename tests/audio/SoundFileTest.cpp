// The WAV writer byte by byte, read back by sox, and on a disk that fills up (a small tmpfs).

#include "audio/AudioBuffer.h"
#include "audio/SoundFile.h"
#include "support/FileContents.h"
#include "support/MediaReaders.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using platform::avi::WAVEFORMATEX;

WAVEFORMATEX Format(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    WAVEFORMATEX f;
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = std::uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = char(random());
    return bytes;
}

// The exact header for `f` with `dataSize` sample bytes.
std::string Header(const WAVEFORMATEX& f, std::uint32_t riffSize, std::uint32_t dataSize) {
    std::string h;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h += char(v >> (8 * i));
    };
    auto u16 = [&](std::uint16_t v) {
        h += char(v);
        h += char(v >> 8);
    };
    h += "RIFF";
    u32(riffSize);
    h += "WAVE";
    h += "fmt ";
    u32(18);
    u16(1);
    u16(f.nChannels);
    u32(f.nSamplesPerSec);
    u32(f.nAvgBytesPerSec);
    u16(f.nBlockAlign);
    u16(f.wBitsPerSample);
    u16(0);
    h += "data";
    u32(dataSize);
    return h;
}

bool WriteBytes(CSoundFile& file, std::string& bytes) {
    CBuffer buffer(bytes.data(), std::uint32_t(bytes.size()));
    return file.Write(buffer);
}

TEST(SoundFile, NoSoundGivesTheBareHeader) {
    testsupport::TempDir dir;
    const WAVEFORMATEX f = Format(44100, 2, 16);
    {
        CSoundFile file((dir / "a.wav").string(), &f);
        EXPECT_TRUE(file.IsOpen());
    }
    EXPECT_EQ(testsupport::FileContents(dir / "a.wav"), Header(f, 38, 0));
    const testsupport::SoxRead sox = testsupport::ReadWithSox(dir / "a.wav");
    EXPECT_TRUE(sox.ok) << sox.error;
    EXPECT_EQ(sox.samples, 0u);
}

TEST(SoundFile, ThreeBuffersOfCdQualityAndTheProvisionalSizesBefore) {
    testsupport::TempDir dir;
    const fs::path path = dir / "b.wav";
    const WAVEFORMATEX f = Format(44100, 2, 16);
    std::string sound = Noise(12000, 1);
    {
        CSoundFile file(path.string(), &f);
        for (int i = 0; i < 3; ++i) {
            std::string part = sound.substr(i * 4000, 4000);
            EXPECT_TRUE(WriteBytes(file, part));
        }
        // Until it is finished: RIFF 0, data 18.
        const std::string open = testsupport::FileContents(path);
        EXPECT_EQ(open.substr(0, 46), Header(f, 0, 18));
        EXPECT_EQ(open.size(), 12046u);
    }
    const std::string bytes = testsupport::FileContents(path);
    ASSERT_EQ(bytes.size(), 12046u);
    EXPECT_EQ(bytes.substr(0, 46), Header(f, 12038, 12000));
    EXPECT_EQ(bytes.substr(46), sound);
}

TEST(SoundFile, SoxReadsEveryFormatWeWriteAsWeSetIt) {
    testsupport::TempDir dir;
    for (std::uint32_t rate : {11025u, 22050u, 44100u, 8000u})
        for (std::uint16_t channels : {1, 2})
            for (std::uint16_t bits : {8, 16}) {
                const WAVEFORMATEX f = Format(rate, channels, bits);
                const fs::path path = dir / ("f" + std::to_string(rate) + "_" + std::to_string(channels) + "_" +
                                             std::to_string(bits) + ".wav");
                std::string sound = Noise(std::size_t(f.nBlockAlign) * 1000 * 5, rate + channels + bits);
                {
                    CSoundFile file(path.string(), &f);
                    for (int i = 0; i < 5; ++i) {
                        std::string part =
                            sound.substr(std::size_t(i) * f.nBlockAlign * 1000, std::size_t(f.nBlockAlign) * 1000);
                        ASSERT_TRUE(WriteBytes(file, part));
                    }
                }
                const testsupport::SoxRead sox = testsupport::ReadWithSox(path);
                const std::string what = path.filename().string();
                ASSERT_TRUE(sox.ok) << what << ": " << sox.error;
                EXPECT_EQ(sox.rate, rate) << what;
                EXPECT_EQ(sox.channels, channels) << what;
                EXPECT_EQ(sox.bits, bits) << what;
                EXPECT_EQ(sox.samples, 5000u) << what;
                EXPECT_EQ(sox.encoding, bits == 8 ? "8-bit Unsigned Integer PCM" : "16-bit Signed Integer PCM") << what;
                EXPECT_TRUE(sox.raw == sound) << what << ": the samples sox decodes differ from those written";
            }
}

TEST(SoundFile, AnOddDataSizeGetsItsPadByte) {
    testsupport::TempDir dir;
    const WAVEFORMATEX f = Format(11025, 1, 8);
    std::string three = "abc";
    {
        CSoundFile file((dir / "c.wav").string(), &f);
        EXPECT_TRUE(WriteBytes(file, three));
    }
    const std::string bytes = testsupport::FileContents(dir / "c.wav");
    ASSERT_EQ(bytes.size(), 50u);
    EXPECT_EQ(bytes.substr(0, 46), Header(f, 42, 3));
    EXPECT_EQ(bytes.substr(46), std::string("abc\0", 4));
    EXPECT_TRUE(testsupport::ReadWithSox(dir / "c.wav").ok);
}

TEST(SoundFile, AnExistingFileIsReplaced) {
    testsupport::TempDir dir;
    const fs::path path = dir / "~Record001.wav";
    std::ofstream(path) << std::string(100000, 'x');
    const WAVEFORMATEX f = Format(22050, 1, 16);
    { CSoundFile file(path.string(), &f); }
    EXPECT_EQ(testsupport::FileContents(path), Header(f, 38, 0));
}

TEST(SoundFile, AFileThatCannotBeCreatedRefusesEveryWrite) {
    testsupport::TempDir dir;
    const WAVEFORMATEX f = Format(44100, 2, 16);
    for (const fs::path& path : {dir / "missing" / "a.wav", dir.Path()}) {   // no folder; a folder
        CSoundFile file(path.string(), &f);
        EXPECT_FALSE(file.IsOpen()) << path;
        std::string bytes(4000, 'a');
        EXPECT_FALSE(WriteBytes(file, bytes)) << path;
        EXPECT_FALSE(file.CreateWaveFile()) << path;   // still nothing to create into
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(SoundFile, OneWriterPerFileAndNoSecondCreate) {
    testsupport::TempDir dir;
    const WAVEFORMATEX f = Format(44100, 2, 16);
    CSoundFile first((dir / "d.wav").string(), &f);
    ASSERT_TRUE(first.IsOpen());
    EXPECT_FALSE(first.CreateWaveFile());   // open already: no effect
    std::string bytes(4000, 'q');
    EXPECT_TRUE(WriteBytes(first, bytes));
    CSoundFile second((dir / "d.wav").string(), &f);   // held by the first: left alone
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(testsupport::FileContents(dir / "d.wav").size(), 4046u);
}

TEST(AudioBuffer, OwnedWrappedAndNull) {
    CBuffer owned(4000, true);
    EXPECT_NE(owned.m_pData, nullptr);
    EXPECT_EQ(owned.m_dwLength, 4000u);
    char memory[16];
    CBuffer wrapped(memory, 16);
    EXPECT_EQ(wrapped.m_pData, reinterpret_cast<std::uint8_t*>(memory));
    EXPECT_FALSE(wrapped.m_bOwnsMemory);
    CBuffer none(nullptr, 4000);
    EXPECT_EQ(none.m_dwLength, 0u);
    // Not owned: the block outlives the buffer; its taker frees it.
    std::uint8_t* block = nullptr;
    {
        CBuffer lent(1000, false);
        block = lent.m_pData;
        std::memset(block, 7, 1000);
    }
    EXPECT_EQ(block[999], 7);
    delete[] block;

    testsupport::TempDir dir;
    const WAVEFORMATEX f = Format(44100, 2, 16);
    {
        CSoundFile file((dir / "e.wav").string(), &f);
        EXPECT_TRUE(file.Write(none));
    }
    EXPECT_EQ(testsupport::FileContents(dir / "e.wav").size(), 46u);
}

// A disk that fills up: the write that does not fit fails whole, the file is finished with the
// buffers before it.
TEST(SoundFile, AFullDiskEndsTheFileAtThePreviousBuffer) {
    testsupport::TempDir dir;
    const fs::path disk = dir / "disk";
    testsupport::SmallDisk small(disk, 64 * 1024);
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << small.Why();

    const fs::path path = disk / "~Record001.wav";
    const WAVEFORMATEX f = Format(44100, 2, 16);
    const std::string sound = Noise(40 * 4000, 9);
    int written = 0;
    {
        CSoundFile file(path.string(), &f);
        ASSERT_TRUE(file.IsOpen());
        for (; written < 40; ++written) {
            std::string part = sound.substr(std::size_t(written) * 4000, 4000);
            if (!WriteBytes(file, part)) break;
        }
        ASSERT_LT(written, 40) << "the disk never filled";
        EXPECT_GT(written, 10);
        std::string more = sound.substr(0, 4000);
        EXPECT_FALSE(WriteBytes(file, more));
    }
    const std::string bytes = testsupport::FileContents(path);
    const std::uint32_t n = std::uint32_t(written) * 4000;
    ASSERT_EQ(bytes.size(), 46u + n);
    EXPECT_EQ(bytes.substr(0, 46), Header(f, 38 + n, n));
    EXPECT_TRUE(bytes.substr(46) == sound.substr(0, n));
    const testsupport::SoxRead sox = testsupport::ReadWithSox(path);
    EXPECT_TRUE(sox.ok) << sox.error;
    EXPECT_EQ(sox.samples, std::uint64_t(written) * 1000);
}

}   // namespace
