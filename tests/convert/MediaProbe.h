#pragma once
// What ffprobe and ffmpeg say about a converted file: its container, its streams, whether it
// decodes whole without an error, and its pictures (scaled down by area, so every pixel of the
// frame counts) with their times.

#include <QColor>

#include <string>
#include <vector>

namespace converttest {

struct MediaStream {
    std::string type;    // "video", "audio", "data"
    std::string codec;
    int width = 0, height = 0;
    int sampleRate = 0, channels = 0;
};

struct MediaFacts {
    bool ok = false;
    std::string formatName;
    std::string majorBrand;
    double duration = 0;
    std::vector<MediaStream> streams;
    const MediaStream* First(const std::string& type) const;
};
MediaFacts ProbeMedia(const std::string& path);

// ffmpeg -v error -i path -f null -: its exit code and what it complained about.
struct DecodeResult {
    int exitCode = -1;
    std::string errors;
};
DecodeResult DecodeWhole(const std::string& path);

struct Picture {
    double time = 0;
    std::vector<QColor> pixels;   // kPictureWidth x kPictureHeight
};
inline constexpr int kPictureWidth = 32;
inline constexpr int kPictureHeight = 24;
std::vector<Picture> DecodePictures(const std::string& path);

}  // namespace converttest
