#include "WebVideo.h"

#include "BatchOptions.h"

namespace velmorabatch {

std::vector<std::string> IndexFirstArguments() { return {"-movflags", "+faststart"}; }

bool WantsWebVideo(const BatchSettings& settings) {
    return settings.codec == "h264" && (settings.format == "MP4" || settings.format == "MKV");
}

std::vector<std::string> WebVideoArguments(const BatchSettings& settings, int audioBitRate, const std::string& input,
                                           const std::string& output) {
    std::vector<std::string> arguments{"ffmpeg", "-y", "-i", input,
                                       // A constant rate: the recording's repeats become frames.
                                       "-r", std::to_string(settings.frameRate),
                                       "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high",
                                       "-pix_fmt", "yuv420p",
                                       "-c:a", "aac", "-b:a", std::to_string(audioBitRate) + "k"};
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

}  // namespace velmorabatch
