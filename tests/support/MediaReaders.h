#pragma once
// The real readers of what Velmora writes: ffprobe and ffmpeg run as child processes (through
// support/Process.h), and a reader of the AVI stream header as bytes in the file.

#include "support/Process.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// ffprobe's key=value lines about one stream ("v:0", "a:0"): codec_type, codec_name,
// codec_tag_string, width, height, r_frame_rate, nb_frames, nb_read_frames (countFrames),
// duration, sample_rate, channels, pix_fmt. Empty when ffprobe cannot read the file.
std::map<std::string, std::string> ProbeStream(const std::string& path, const std::string& stream = "v:0",
                                               bool countFrames = false);

struct Packet {
    std::int64_t dts = 0;
    std::int64_t pts = 0;
    std::int64_t size = 0;
    bool key = false;
};
// The packets with data of one stream, in file order (empty chunks carry none).
std::vector<Packet> ProbePackets(const std::string& path, const std::string& stream = "v:0");

// Where the first sound stream ends, in seconds, by its last packet (ffprobe gives no duration
// for PCM sound in AVI beside video).
double SoundSeconds(const std::string& path);

struct DecodeOptions {
    std::string pixelFormat = "rgb24";   // or "bgra"
    int fps = 0;                         // 0: each stored frame once; else one frame per position at that rate
    bool scale = false;                  // scaled to the size asked for (else the stream has that size)
};
struct DecodedVideo {
    RunResult run;   // ffmpeg's exit code and error output
    int width = 0, height = 0, bytesPerPixel = 3;
    std::vector<std::vector<std::uint8_t>> frames;   // top row first
    std::vector<std::int64_t> positions;             // with fps 0: the stream position of each frame

    // The frame a reader shows at a position: the last one that starts there or before.
    const std::vector<std::uint8_t>* ShownAt(std::int64_t position) const;
    // The first three channels of one pixel (r, g, b for rgb24; b, g, r for bgra).
    const std::uint8_t* Pixel(std::size_t frame, int x, int y) const;
};
// Decodes every frame of the first video stream at width x height.
DecodedVideo DecodeVideo(const std::string& path, int width, int height, const DecodeOptions& options = {});

// The first sound stream, mixed down to one channel of 16-bit samples at `rate`. Empty when
// ffmpeg cannot read it.
std::vector<std::int16_t> DecodeMonoSound(const std::string& path, int rate);
// The moments (seconds) at which a tone of `pitch` Hz starts: where its amplitude (0 to 1 of
// full scale, in 20 ms windows every 5 ms) rises past `level`, each after it fell below half of it.
// A moment is the middle of the first window past the level: within 5 ms of the tone's start.
std::vector<double> ToneStarts(const std::vector<std::int16_t>& samples, int rate, double pitch, double level);
// The largest sample magnitude, 0 to 1.
double PeakLevel(const std::vector<std::int16_t>& samples);

// A 16-bit PCM WAV file of that many seconds, from ffmpeg's sine source. False on failure.
bool MakeWave(const std::string& path, int sampleRate, int channels, double seconds, std::string* error = nullptr);

// The video stream header of an AVI file as stored: 'strh' fields, 'strn', the 'strf' compression.
struct StoredStreamHeader {
    bool found = false;
    std::uint32_t fccType = 0, fccHandler = 0, scale = 0, rate = 0, length = 0, suggestedBufferSize = 0, quality = 0;
    std::int16_t frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
    std::string name;
    std::uint32_t compression = 0;   // biCompression of 'strf'
    std::int32_t formatWidth = 0, formatHeight = 0;
};
StoredStreamHeader ReadStoredStreamHeader(const std::string& path);

// What sox makes of a sound file: its header as sox reads it, and its samples decoded again
// (raw, in the file's own encoding), to compare with what was written.
struct SoxRead {
    bool ok = false;     // sox read the file without complaint
    std::string error;   // sox's own words when it did not
    unsigned rate = 0;
    unsigned channels = 0;
    unsigned bits = 0;
    std::uint64_t samples = 0;   // per channel
    std::string encoding;        // "Signed Integer PCM", "Unsigned Integer PCM", ...
    std::string raw;             // every sample, decoded and written out again raw
};

SoxRead ReadWithSox(const std::filesystem::path& file);

}   // namespace testsupport
