#include "MediaProbe.h"

#include "support/Process.h"

#include <map>
#include <sstream>

namespace converttest {
namespace {

int Number(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto it = fields.find(key);
    if (it == fields.end() || it->second.empty() || it->second == "N/A") return 0;
    return std::stoi(it->second);
}

MediaStream StreamOf(const std::map<std::string, std::string>& fields) {
    MediaStream s;
    if (const auto it = fields.find("codec_name"); it != fields.end()) s.codec = it->second;
    s.width = Number(fields, "width");
    s.height = Number(fields, "height");
    s.sampleRate = Number(fields, "sample_rate");
    s.channels = Number(fields, "channels");
    return s;
}

}   // namespace

MediaFacts ProbeMedia(const std::string& path) {
    MediaFacts facts;
    const testsupport::RunResult format =
        testsupport::Run({"ffprobe", "-v", "error", "-show_entries",
                          "format=format_name,duration:format_tags=major_brand", "-of", "default=nw=1", path});
    if (format.exitCode != 0) return facts;
    std::istringstream lines(format.out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "format_name") facts.formatName = value;
        else if (key == "TAG:major_brand") facts.majorBrand = value;
        else if (key == "duration" && value != "N/A") facts.duration = std::stod(value);
    }
    const auto video = testsupport::ProbeStream(path, "v:0");
    const auto audio = testsupport::ProbeStream(path, "a:0");
    facts.hasVideo = !video.empty();
    facts.hasAudio = !audio.empty();
    if (facts.hasVideo) facts.video = StreamOf(video);
    if (facts.hasAudio) facts.audio = StreamOf(audio);
    facts.ok = true;
    return facts;
}

testsupport::RunResult DecodeWhole(const std::string& path) {
    return testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"},
                            std::chrono::minutes(5));
}

}   // namespace converttest
