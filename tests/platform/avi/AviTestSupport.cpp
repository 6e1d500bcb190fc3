/*
 * Builds synthetic AVI material and checks how it reads back. Frames are two flat colour halves
 * computed from a position number, so a test can work out what a given position must look like.
 * WriteRecording writes such frames and patterned sound through the library and returns a
 * Recording of what it put in, gaps included; ExpectReadsBack opens the file again and compares it
 * with that Recording. RecordUntilKilled leaves a file behind whose writer died without closing
 * it. The byte helpers read and patch fields in file contents held as a string.
 */
#include "AviTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace avitest {

using namespace platform::avi;

// The first value repeats every 30 positions and the third every 50, so the pair repeats only
// after 150. Position 31 gives 10 + 7 * 1 = 17 and 40 + 31 = 71. The largest values, 213 and 89,
// fit a byte.
Bgra TopColour(int n) { return {std::uint8_t(10 + 7 * (n % 30)), 200, std::uint8_t(40 + n % 50), 255}; }
// This one repeats after 40 positions, and its largest value is 20 + 5 * 39 = 215.
Bgra BottomColour(int n) { return {30, std::uint8_t(20 + 5 * (n % 40)), 220, 255}; }

std::vector<std::uint8_t> MakeFrame(int width, int height, int n) {
    std::vector<std::uint8_t> frame;
    FillFrame(frame, width, height, n);
    return frame;
}

// The buffer may be reused from frame to frame: it is resized and then each byte is overwritten,
// so nothing of the earlier frame remains. With an odd height the middle row gets the top colour.
void FillFrame(std::vector<std::uint8_t>& frame, int width, int height, int n) {
    frame.resize(std::size_t(width) * height * 4);
    for (int row = 0; row < height; ++row) {
        // Row 0 of a bottom-up frame is the bottom of the picture.
        Bgra c = row < height / 2 ? BottomColour(n) : TopColour(n);
        std::uint8_t* p = &frame[std::size_t(row) * width * 4];
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = c.a;
        }
    }
}

// The positive height marks the rows as bottom-up, the order FillFrame writes. At 32 bits a pixel,
// rows need no padding, so 160 x 120 takes exactly 76800 bytes.
BITMAPINFOHEADER RgbFormat(int width, int height) {
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = std::uint32_t(width * height * 4);
    return h;
}

// The frame rate is dwRate / dwScale. For 5 fps these are 25 and 5, so code that looks at dwRate
// alone would get a wrong speed.
AVISTREAMINFO VideoInfo(int width, int height, std::uint32_t fps, std::uint32_t handler) {
    AVISTREAMINFO info;
    info.fccType = streamtypeVIDEO;
    info.fccHandler = handler;
    info.dwScale = fps;
    info.dwRate = fps * fps;
    info.dwSuggestedBufferSize = std::uint32_t(width * height * 4);
    info.dwQuality = 7500;
    info.rcFrame = {0, 0, width, height};
    info.szName = "Video Stream";
    return info;
}

std::vector<std::vector<std::uint8_t>> DecodeBgra(const std::string& path, int width, int height, int fps) {
    testsupport::DecodedVideo video = testsupport::DecodeVideo(path, width, height, {"bgra", fps});
    EXPECT_EQ(video.run.exitCode, 0) << video.run.err;
    EXPECT_EQ(video.run.err, "");
    // A member of a local variable is not moved by a plain return; without std::move all frames
    // would be copied.
    return std::move(video.frames);
}

// y counts rows in buffer order: in a frame from MakeFrame, row 0 is the bottom of the picture. x
// and y must lie inside the frame, as nothing checks them.
Bgra PixelAt(const std::vector<std::uint8_t>& frame, int width, int x, int y) {
    const std::uint8_t* p = &frame[(std::size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

}   // namespace avitest

#include "platform/avi/AviFiles.h"
#include "support/FileContents.h"

#include <fstream>
#include <iterator>

namespace avitest {

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    // Lowest byte first. The cast to uint8_t comes before widening because char may be signed, and
    // a byte such as 0x80 would otherwise fill the upper bits with ones. Four bytes must be
    // present from at.
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

// The counterpart of U32At: it overwrites four existing bytes and does not lengthen the string.
void PutU32At(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// A riffLimit of 0 takes the public way through File::Open; another value goes straight to the
// writer, which accepts the limit. When a step fails, the Recording comes back incomplete.
Recording WriteRecording(const std::string& path, int positions, std::uint64_t riffLimit) {
    Recording r;
    r.video = VideoInfo(Recording::kWidth, Recording::kHeight, 10);
    r.soundFormat.nChannels = 1;
    r.soundFormat.nSamplesPerSec = 8000;
    r.soundFormat.nAvgBytesPerSec = 16000;
    r.soundFormat.nBlockAlign = 2;
    r.soundFormat.wBitsPerSample = 16;
    r.audio.fccType = streamtypeAUDIO;
    r.audio.dwScale = 2;
    // 16000 / 2 is 8000 samples a second, in agreement with the sound format above.
    r.audio.dwRate = 16000;
    r.audio.dwSampleSize = 2;
    r.audio.dwQuality = 0xFFFFFFFFu;
    r.audio.dwSuggestedBufferSize = 1600;
    r.audio.szName = "Audio Stream";

    std::shared_ptr<File> file;
    if (riffLimit == 0) {
        EXPECT_EQ(File::Open(path, File::Mode::Create, file), 0);
    } else {
        std::shared_ptr<platform::avi::detail::AviWriter> writer;
        EXPECT_EQ(platform::avi::detail::AviWriter::Create(path, writer, riffLimit), 0);
        if (writer) file = std::make_shared<platform::avi::detail::WriterFile>(writer);
    }
    // ASSERT cannot be used in a function that returns a value, so null handles are caught by
    // hand.
    if (!file) return r;
    std::shared_ptr<Stream> video, audio;
    EXPECT_EQ(file->CreateStream(r.video, video), 0);
    EXPECT_EQ(file->CreateStream(r.audio, audio), 0);
    if (!video || !audio) return r;
    BITMAPINFOHEADER format = RgbFormat(Recording::kWidth, Recording::kHeight);
    EXPECT_EQ(video->SetFormat(0, &format, sizeof format), 0);
    EXPECT_EQ(audio->SetFormat(0, &r.soundFormat, sizeof r.soundFormat), 0);

    std::int32_t soundAt = 0;
    for (int p = 0; p < positions; ++p) {
        // 0.1 s of sound per frame; the sound of position 3 is missing (written as silence).
        std::vector<std::uint8_t> chunk(1600);
        // soundAt * 2 + i is the byte's offset in the whole track, so chunks differ and a read
        // from the wrong place shows up. The first byte of position 1 is 1600 * 7 % 251 = 156.
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = std::uint8_t((soundAt * 2 + i) * 7 % 251);
        if (p == 3) {
            // Time moves on without a write: the next chunk goes to sample 3200 although the
            // previous one ended at 2400. The zeros added here are what a reader must find between
            // them.
            soundAt += 800;
            r.sound.insert(r.sound.end(), 1600, 0);
        } else {
            EXPECT_EQ(audio->Write(soundAt, 800, chunk.data(), chunk.size(), 0), 0);
            soundAt += 800;
            r.sound.insert(r.sound.end(), chunk.begin(), chunk.end());
        }
        bool skipped = p % 7 == 2 || p % 7 == 3;
        // Positions 2, 3, 9, 10 and so on are left out, but the last is written regardless, so
        // that the stream reaches its full length. With 10 positions, 9 would be skipped were it
        // not the last.
        if (skipped && p != positions - 1) {
            // An empty entry keeps the index equal to the position; ExpectReadsBack then expects
            // no bytes and no key frame flag.
            r.frames.emplace_back();
            continue;
        }
        std::vector<std::uint8_t> frame = MakeFrame(Recording::kWidth, Recording::kHeight, p);
        EXPECT_EQ(video->Write(p, 1, frame.data(), frame.size(), 0), 0) << p;
        r.frames.push_back(std::move(frame));
    }
    EXPECT_EQ(file->Close(), 0);
    return r;
}

void ExpectReadsBack(const std::string& path, const Recording& expected) {
    std::shared_ptr<File> file;
    ASSERT_EQ(File::Open(path, File::Mode::Read, file), 0);
    std::shared_ptr<Stream> video, audio, any;
    ASSERT_EQ(file->GetStream(streamtypeVIDEO, 0, video), 0);
    ASSERT_EQ(file->GetStream(streamtypeAUDIO, 0, audio), 0);
    // Type 0 matches streams of either kind, so index 1 is the second stream created, the sound.
    EXPECT_EQ(file->GetStream(0, 1, any), 0);
    EXPECT_EQ(any->Info().fccType, streamtypeAUDIO);
    EXPECT_EQ(file->GetStream(streamtypeVIDEO, 1, any), AVIERR_NODATA);
    EXPECT_EQ(file->CreateStream(expected.video, any), AVIERR_READONLY);

    AVISTREAMINFO v = video->Info();
    EXPECT_EQ(v.fccHandler, expected.video.fccHandler);
    EXPECT_EQ(v.dwScale, expected.video.dwScale);
    EXPECT_EQ(v.dwRate, expected.video.dwRate);
    EXPECT_EQ(v.dwQuality, expected.video.dwQuality);
    EXPECT_EQ(v.szName, expected.video.szName);
    EXPECT_EQ(v.rcFrame.right, expected.video.rcFrame.right);
    EXPECT_EQ(v.rcFrame.bottom, expected.video.rcFrame.bottom);
    EXPECT_EQ(v.dwLength, expected.frames.size());
    EXPECT_EQ(video->Start(), 0);
    EXPECT_EQ(video->Length(), std::int32_t(expected.frames.size()));
    std::vector<std::uint8_t> format;
    ASSERT_EQ(video->ReadFormat(0, format), 0);
    BITMAPINFOHEADER bih = RgbFormat(Recording::kWidth, Recording::kHeight);
    EXPECT_EQ(format, std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&bih),
                                                reinterpret_cast<std::uint8_t*>(&bih) + sizeof bih));
    std::vector<std::uint8_t> buffer;
    for (std::size_t p = 0; p < expected.frames.size(); ++p) {
        std::int32_t samples = 0;
        std::uint32_t flags = 0;
        // A skipped position is no error: it reads as one sample of zero bytes.
        ASSERT_EQ(video->Read(std::int32_t(p), 1, buffer, &samples, &flags), 0) << p;
        EXPECT_EQ(samples, 1);
        EXPECT_TRUE(buffer == expected.frames[p]) << "position " << p << ": " << buffer.size() << " bytes";
        EXPECT_EQ(flags, expected.frames[p].empty() ? 0u : AVIIF_KEYFRAME) << p;
    }
    // The valid positions end one before the length, so both neighbours of the range are refused.
    EXPECT_EQ(video->Read(std::int32_t(expected.frames.size()), 1, buffer), AVIERR_BADPARAM);
    EXPECT_EQ(video->Read(-1, 1, buffer), AVIERR_BADPARAM);

    AVISTREAMINFO a = audio->Info();
    EXPECT_EQ(a.dwScale, 2u);
    EXPECT_EQ(a.dwRate, 16000u);
    EXPECT_EQ(a.dwSampleSize, 2u);
    EXPECT_EQ(a.szName, "Audio Stream");
    EXPECT_EQ(audio->Length(), std::int32_t(expected.sound.size() / 2));
    ASSERT_EQ(audio->ReadFormat(0, format), 0);
    ASSERT_EQ(format.size(), sizeof(WAVEFORMATEX));
    EXPECT_EQ(std::memcmp(format.data(), &expected.soundFormat, format.size()), 0);
    // Ranges that start and end inside chunks, across several chunks, and to the end.
    const std::int32_t ranges[][2] = {{0, 1}, {0, 800}, {799, 2}, {123, 2000}, {1500, 100000}};
    // Chunks hold 800 samples: {799, 2} crosses one border and {123, 2000} touches three chunks.
    // The last range starts at 1500, so the recording needs at least two positions.
    for (const auto& range : ranges) {
        std::int32_t samples = 0;
        ASSERT_EQ(audio->Read(range[0], range[1], buffer, &samples), 0);
        // A read past the end is cut short, not refused: with 8000 samples, asking for 100000 from
        // 1500 yields 6500.
        std::int32_t count = std::min(range[1], audio->Length() - range[0]);
        EXPECT_EQ(samples, count);
        ASSERT_EQ(buffer.size(), std::size_t(count) * 2);
        EXPECT_EQ(std::memcmp(buffer.data(), expected.sound.data() + range[0] * 2, buffer.size()), 0)
            << range[0] << "+" << range[1];
    }
    std::int32_t samples = 0;
    ASSERT_EQ(audio->Read(700, -1, buffer, &samples), 0);   // the rest of the chunk
    EXPECT_EQ(samples, 100);
}

// Leaves out one position after every five frames: frames 0 to 4 keep their numbers, 5 goes to 6
// and 10 to 12, so 5 and 11 stay empty.
int KilledWriterPosition(int frame) { return frame + frame / 5; }

// A forked child writes frames and reports its count through a pipe; the parent kills it once
// killAfter frames are reported. The result is the last count read, and the child may have written
// more by then.
int RecordUntilKilled(const std::string& path, int width, int height, int killAfter) {
    int report[2];
    if (pipe(report) != 0) return 0;
    pid_t child = fork();
    if (child == 0) {
        // The child: only the library, no test framework; it ends by being killed.
        close(report[0]);
        std::shared_ptr<File> file;
        std::shared_ptr<Stream> stream;
        // The child leaves through _exit so that exit handlers and output buffers inherited from
        // the parent do not run twice. Each step has its own code, which shows where it stopped.
        if (File::Open(path, File::Mode::Create, file) != 0) _exit(2);
        if (file->CreateStream(VideoInfo(width, height, 10), stream) != 0) _exit(3);
        BITMAPINFOHEADER format = RgbFormat(width, height);
        std::vector<std::uint8_t> frame;
        for (int i = 0; i < 100000; ++i) {
            FillFrame(frame, width, height, KilledWriterPosition(i));
            if (stream->SetFormat(0, &format, sizeof format) != 0) _exit(4);
            if (stream->Write(KilledWriterPosition(i), 1, frame.data(), frame.size(), 0) != 0) _exit(5);
            std::int32_t written = i + 1;
            // Sent only after Write has returned, so a reported count never includes an unfinished
            // frame.
            if (write(report[1], &written, sizeof written) != sizeof written) _exit(6);
        }
        _exit(7);
    }
    // Without this the parent would itself keep the pipe open, and its read would wait forever if
    // the child ended early.
    close(report[1]);
    int reported = 0;
    if (child > 0) {
        std::int32_t written = 0;
        while (reported < killAfter && read(report[0], &written, sizeof written) == sizeof written) reported = written;
        // SIGKILL cannot be caught, so the child has no chance to close the file.
        kill(child, SIGKILL);
        int status = 0;
        // A signal may interrupt the wait, which is then repeated so that the child is reaped.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended by itself: " << status;
    }
    close(report[0]);
    EXPECT_GE(reported, killAfter);
    return reported;
}

}   // namespace avitest
