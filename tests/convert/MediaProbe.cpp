#include "MediaProbe.h"

#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"

#include <sstream>

namespace converttest {
namespace {

struct Run {
    bool ok = false;
    int exitCode = -1;
    std::string out, err;
};

Run Tool(const std::string& name, const std::vector<std::string>& arguments) {
    Run run;
    const auto program = platform::FindProgram(name);
    if (!program) return run;
    platform::ProcessSpec spec;
    spec.program = *program;
    spec.arguments = arguments;
    spec.outputLimit = 64u << 20;
    const auto exit = platform::RunProcess(spec, std::chrono::minutes(5), &run.out, &run.err);
    run.ok = exit.has_value();
    run.exitCode = exit && exit->exited ? exit->code : -1;
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

const MediaStream* MediaFacts::First(const std::string& type) const {
    for (const MediaStream& s : streams)
        if (s.type == type) return &s;
    return nullptr;
}

MediaFacts ProbeMedia(const std::string& path) {
    MediaFacts facts;
    const Run streams = Tool("ffprobe", {"-v", "error", "-show_entries",
                                         "stream=codec_type,codec_name,width,height,sample_rate,channels", "-of",
                                         "csv=p=0:nk=0", path});
    const Run format = Tool("ffprobe", {"-v", "error", "-show_entries", "format=format_name,duration:format_tags=major_brand",
                                        "-of", "default=nw=1", path});
    if (streams.exitCode != 0 || format.exitCode != 0) return facts;
    for (const std::string& line : Lines(streams.out)) {
        MediaStream s;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) {
            const auto eq = field.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
            auto number = [&] { return value.empty() || value == "N/A" ? 0 : std::stoi(value); };
            if (key == "codec_type") s.type = value;
            else if (key == "codec_name") s.codec = value;
            else if (key == "width") s.width = number();
            else if (key == "height") s.height = number();
            else if (key == "sample_rate") s.sampleRate = number();
            else if (key == "channels") s.channels = number();
        }
        facts.streams.push_back(s);
    }
    for (const std::string& line : Lines(format.out)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "format_name") facts.formatName = value;
        else if (key == "TAG:major_brand") facts.majorBrand = value;
        else if (key == "duration" && value != "N/A") facts.duration = std::stod(value);
    }
    facts.ok = true;
    return facts;
}

DecodeResult DecodeWhole(const std::string& path) {
    const Run run = Tool("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    return {run.exitCode, run.err};
}

std::vector<Picture> DecodePictures(const std::string& path) {
    std::vector<Picture> pictures;
    const Run times = Tool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "frame=best_effort_timestamp_time", "-of", "csv=p=0", path});
    const std::string size = std::to_string(kPictureWidth) + ":" + std::to_string(kPictureHeight);
    const Run frames = Tool("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-vf",
                                       "scale=" + size + ":flags=area", "-fps_mode", "passthrough", "-f", "rawvideo",
                                       "-pix_fmt", "rgb24", "-"});
    if (times.exitCode != 0 || frames.exitCode != 0) return pictures;
    // One line per frame, each ending in a comma; side data of a frame adds empty lines.
    std::vector<std::string> lines;
    for (const std::string& line : Lines(times.out))
        if (line != ",") lines.push_back(line);
    const std::size_t frameBytes = std::size_t(kPictureWidth) * kPictureHeight * 3;
    const std::size_t count = std::min(lines.size(), frames.out.size() / frameBytes);
    for (std::size_t i = 0; i < count; ++i) {
        Picture p;
        const std::string time = lines[i].substr(0, lines[i].find(','));
        p.time = time.empty() || time == "N/A" ? -1 : std::stod(time);
        const auto* bytes = reinterpret_cast<const unsigned char*>(frames.out.data() + i * frameBytes);
        for (std::size_t k = 0; k < frameBytes; k += 3) p.pixels.emplace_back(bytes[k], bytes[k + 1], bytes[k + 2]);
        pictures.push_back(std::move(p));
    }
    return pictures;
}

}  // namespace converttest
