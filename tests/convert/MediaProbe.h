#pragma once
// What the real readers say about a converted file, on the shared media readers
// (support/MediaReaders.h): its container and streams, whether it decodes whole without an
// error, and the colour a viewer sees over the whole picture at each frame time.

#include "support/MediaReaders.h"

#include <string>
#include <vector>

namespace converttest {

struct MediaStream {
    std::string codec;
    int width = 0, height = 0;
    int sampleRate = 0, channels = 0;
};

struct MediaFacts {
    bool ok = false;
    std::string formatName;
    std::string majorBrand;   // the ISO family's brand ("isom", "qt  ", "3gp4", "3g2a")
    double duration = 0;
    bool hasVideo = false, hasAudio = false;
    MediaStream video, audio;
};
MediaFacts ProbeMedia(const std::string& path);

// ffmpeg -v error -i path -f null -: its exit code and what it complained about.
testsupport::RunResult DecodeWhole(const std::string& path);

}   // namespace converttest
