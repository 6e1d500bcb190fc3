#pragma once
// The real readers for what the writer makes: ffprobe and ffmpeg run as child processes (an
// argument vector, no shell), and a reader of the AVI stream header as bytes in the file.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs argv[0] from PATH; gives up (and kills it) after timeoutSeconds.
ToolResult RunTool(const std::vector<std::string>& argv, int timeoutSeconds = 120);

// "key=value" lines of ffprobe about the first video stream: codec_name, codec_tag_string,
// width, height, r_frame_rate, nb_frames, duration.
std::map<std::string, std::string> ProbeVideoStream(const std::string& path);

struct Packet {
    std::int64_t dts = 0;
    std::int64_t size = 0;
    bool key = false;
};
// The packets with data, in file order (empty chunks carry none).
std::vector<Packet> ProbePackets(const std::string& path);

struct DecodedVideo {
    ToolResult run;                                  // ffmpeg's exit code and error output
    std::vector<std::vector<std::uint8_t>> frames;   // rgb24, top row first, each decoded frame once
    std::vector<std::int64_t> positions;             // the stream position of each frame

    // The frame a reader shows at a position: the last one that starts there or before.
    const std::vector<std::uint8_t>* ShownAt(std::int64_t position) const;
};
// Decodes every frame of the first video stream as it is (no frames added or dropped).
DecodedVideo DecodeRgb(const std::string& path, int width, int height);

// The video stream header of the file as stored: 'strh' fields, 'strn', the 'strf' compression.
struct StoredStreamHeader {
    bool found = false;
    std::uint32_t fccType = 0, fccHandler = 0, scale = 0, rate = 0, length = 0, suggestedBufferSize = 0,
                  quality = 0;
    std::int16_t frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
    std::string name;
    std::uint32_t compression = 0;           // biCompression of 'strf'
    std::int32_t formatWidth = 0, formatHeight = 0;
};
StoredStreamHeader ReadStoredStreamHeader(const std::string& path);

}  // namespace testsupport
