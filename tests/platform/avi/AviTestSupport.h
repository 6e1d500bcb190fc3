#pragma once
// Helpers for the AVI tests: frames with known colours, recordings written and read back, and
// what ffmpeg decodes of them.

#include "platform/avi/Avi.h"
#include "support/MediaReaders.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace avitest {

// The readers live in tests/support; the AVI tests name them plainly.
using testsupport::MakeWave;
using testsupport::ProbeStream;
using testsupport::RunResult;
using testsupport::SoundSeconds;

// A 32-bit bottom-up BI_RGB frame: the top half is TopColour(n), the bottom half BottomColour(n).
struct Bgra {
    std::uint8_t b, g, r, a;
    bool operator==(const Bgra&) const = default;
};
Bgra TopColour(int n);
Bgra BottomColour(int n);
std::vector<std::uint8_t> MakeFrame(int width, int height, int n);
void FillFrame(std::vector<std::uint8_t>& frame, int width, int height, int n);
platform::avi::BITMAPINFOHEADER RgbFormat(int width, int height);
platform::avi::AVISTREAMINFO VideoInfo(int width, int height, std::uint32_t fps, std::uint32_t handler = 0);

// Decodes every frame of the first video stream with ffmpeg into top-down BGRA frames, one
// per packet, or with `fps` > 0 one per position at that rate (ffmpeg's fps filter repeats a
// frame over the positions it lasts). Fails the calling test when ffmpeg reports an error.
std::vector<std::vector<std::uint8_t>> DecodeBgra(const std::string& path, int width, int height, int fps = 0);
// The colour of pixel (x, y) of a top-down BGRA frame.
Bgra PixelAt(const std::vector<std::uint8_t>& frame, int width, int x, int y);

}   // namespace avitest

namespace avitest {

// A small recording with a video stream (raw frames, some positions skipped) and a sound
// stream (8 kHz mono 16-bit PCM, a chunk before every frame, one gap filled with silence),
// and what reading it back must give.
struct Recording {
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    std::vector<std::vector<std::uint8_t>> frames;   // per position; empty where skipped
    std::vector<std::uint8_t> sound;
    platform::avi::AVISTREAMINFO video, audio;
    platform::avi::WAVEFORMATEX soundFormat;
};
// Writes it to `path`; riffLimit 0 keeps the library's own RIFF size, a small one makes an
// OpenDML file of many RIFFs.
Recording WriteRecording(const std::string& path, int positions, std::uint64_t riffLimit = 0);
// Opens `path` with the library and checks every header value, format and sample.
void ExpectReadsBack(const std::string& path, const Recording& expected);

void WriteBytes(const std::string& path, const std::string& bytes);
std::uint32_t U32At(const std::string& bytes, std::size_t at);
void PutU32At(std::string& bytes, std::size_t at, std::uint32_t value);

// A child process records raw frames (frame i at position KilledWriterPosition(i): every
// fifth frame skips a position) until it is killed with SIGKILL once it has reported
// `killAfter` frames as written. Returns how many frames it had reported by then.
int KilledWriterPosition(int frame);
int RecordUntilKilled(const std::string& path, int width, int height, int killAfter);

}   // namespace avitest
