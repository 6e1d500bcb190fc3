#include "WebVideo.h"

#include "BatchOptions.h"

namespace velmorabatch {

std::vector<std::string> IndexFirstArguments() { return {"-movflags", "+faststart"}; }

bool WantsWebVideo(const BatchSettings& settings) {
    return settings.codec == "h264" && (settings.format == "MP4" || settings.format == "MKV");
}

std::vector<std::string> WebVideoArguments(const BatchSettings& settings, int audioBitRate, const std::string& input,
                                           const std::string& output) {
    // Each stored picture keeps its own time and is held until the next one: a repeat costs
    // nothing here either, where a constant rate would encode every one of a still slide's
    // positions again. The recording ends on a stored picture at its last position, so the
    // still end keeps its length.
    std::vector<std::string> arguments{
        "ffmpeg",   "-y",      "-i",      input,      "-fps_mode",  "passthrough",
        "-c:v",     "libx264", "-preset", "veryfast", "-profile:v", "high",
        "-pix_fmt", "yuv420p", "-c:a",    "aac",      "-b:a",       std::to_string(audioBitRate) + "k"};
    if (settings.format == "MKV") {
        arguments.insert(arguments.end(), {"-f", "matroska"});
    } else {
        const auto indexFirst = IndexFirstArguments();
        arguments.insert(arguments.end(), indexFirst.begin(), indexFirst.end());
        arguments.insert(arguments.end(), {"-f", "mp4"});
    }
    arguments.push_back(output);
    return arguments;
}

}   // namespace velmorabatch
