#include "support/MediaReaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {
namespace {

std::map<std::string, std::string> KeyValues(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

}   // namespace

std::map<std::string, std::string> ProbeStream(const std::string& path, const std::string& stream, bool countFrames) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", stream};
    if (countFrames) argv.push_back("-count_frames");
    argv.insert(argv.end(), {"-show_entries",
                             "stream=codec_type,codec_name,codec_tag_string,width,height,r_frame_rate,nb_frames,"
                             "nb_read_frames,duration,sample_rate,channels,pix_fmt,profile",
                             "-of", "default=nw=1", path});
    RunResult r = Run(argv);
    if (r.exitCode != 0) return {};
    return KeyValues(r.out);
}

std::vector<Packet> ProbePackets(const std::string& path, const std::string& stream) {
    RunResult r = Run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                       "packet=dts,pts,size,flags", "-of", "csv=p=0", path});
    std::vector<Packet> packets;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // ffprobe's own field order: pts, dts, size, flags; a time it does not know is "N/A".
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
        if (fields.size() < 3) continue;
        auto number = [](const std::string& text, std::int64_t& value) {
            char* end = nullptr;
            value = std::strtoll(text.c_str(), &end, 10);
            return end != text.c_str();
        };
        Packet p;
        const bool hasPts = number(fields[0], p.pts), hasDts = number(fields[1], p.dts);
        if (!number(fields[2], p.size) || (!hasPts && !hasDts)) continue;
        if (!hasPts) p.pts = p.dts;
        if (!hasDts) p.dts = p.pts;
        p.key = fields.size() > 3 && !fields[3].empty() && fields[3][0] == 'K';
        packets.push_back(p);
    }
    return packets;
}

double SoundSeconds(const std::string& path) {
    RunResult r = Run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                       "packet=pts_time,duration_time", "-of", "csv=p=0", path});
    std::istringstream lines(r.out);
    double end = 0;
    for (std::string line; std::getline(lines, line);) {
        auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        end = std::max(end, std::stod(line.substr(0, comma)) + std::stod(line.substr(comma + 1)));
    }
    return end;
}

DecodedVideo DecodeVideo(const std::string& path, int width, int height, const DecodeOptions& options) {
    DecodedVideo video;
    video.width = width;
    video.height = height;
    video.bytesPerPixel = options.pixelFormat == "bgra" ? 4 : 3;
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0"};
    const std::string scale = options.scale ? "scale=" + std::to_string(width) + ":" + std::to_string(height) : "";
    if (options.fps > 0)
        argv.insert(argv.end(), {"-vf", "fps=" + std::to_string(options.fps) + (scale.empty() ? "" : "," + scale)});
    else argv.insert(argv.end(), {"-fps_mode", "passthrough"});
    if (options.fps <= 0 && !scale.empty()) argv.insert(argv.end(), {"-vf", scale});
    argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", options.pixelFormat, "-"});
    video.run = Run(argv, std::chrono::minutes(5));
    const std::size_t frameBytes = std::size_t(width) * std::size_t(height) * std::size_t(video.bytesPerPixel);
    for (std::size_t at = 0; frameBytes && at + frameBytes <= video.run.out.size(); at += frameBytes)
        video.frames.emplace_back(video.run.out.begin() + std::ptrdiff_t(at),
                                  video.run.out.begin() + std::ptrdiff_t(at + frameBytes));
    if (frameBytes && video.run.out.size() % frameBytes != 0) video.run.err += "\n(a part frame at the end)";
    video.run.out.clear();
    if (options.fps == 0) {
        RunResult times = Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "frame=best_effort_timestamp", "-of", "csv=p=0", path});
        std::istringstream lines(times.out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) video.positions.push_back(std::stoll(line));
    }
    return video;
}

const std::vector<std::uint8_t>* DecodedVideo::ShownAt(std::int64_t position) const {
    const std::vector<std::uint8_t>* shown = nullptr;
    for (std::size_t i = 0; i < frames.size() && i < positions.size(); ++i)
        if (positions[i] <= position) shown = &frames[i];
    return shown;
}

const std::uint8_t* DecodedVideo::Pixel(std::size_t frame, int x, int y) const {
    return frames.at(frame).data() +
           (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(bytesPerPixel);
}

bool MakeWave(const std::string& path, int sampleRate, int channels, double seconds, std::string* error) {
    RunResult r =
        Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=" + std::to_string(sampleRate) + ":duration=" + std::to_string(seconds),
             "-ac", std::to_string(channels), "-c:a", "pcm_s16le", path});
    if (error) *error = r.err;
    return r.exitCode == 0;
}

namespace {

std::uint32_t U32(const std::string& d, std::size_t at) {
    if (at + 4 > d.size()) return 0;
    return std::uint32_t(std::uint8_t(d[at])) | std::uint32_t(std::uint8_t(d[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(d[at + 2])) << 16 | std::uint32_t(std::uint8_t(d[at + 3])) << 24;
}
std::int16_t S16(const std::string& d, std::size_t at) {
    if (at + 2 > d.size()) return 0;
    return std::int16_t(std::uint16_t(std::uint8_t(d[at])) | std::uint16_t(std::uint8_t(d[at + 1])) << 8);
}

// Walks the chunks of one list body [begin, end) and fills the header from the first video 'strl'.
void Walk(const std::string& d, std::size_t begin, std::size_t end, StoredStreamHeader& h, bool& inVideo) {
    std::size_t at = begin;
    while (at + 8 <= end) {
        std::string id = d.substr(at, 4);
        std::uint32_t size = U32(d, at + 4);
        std::size_t body = at + 8;
        if (body + size > end) break;
        if (id == "LIST" && size >= 4) {
            std::string type = d.substr(body, 4);
            if (type == "hdrl" || type == "strl") Walk(d, body + 4, body + size, h, inVideo);
            if (type == "movi") return;
        } else if (id == "strh" && size >= 56 && !h.found) {
            inVideo = d.substr(body, 4) == "vids";
            if (inVideo) {
                h.found = true;
                h.fccType = U32(d, body);
                h.fccHandler = U32(d, body + 4);
                h.scale = U32(d, body + 20);
                h.rate = U32(d, body + 24);
                h.length = U32(d, body + 32);
                h.suggestedBufferSize = U32(d, body + 36);
                h.quality = U32(d, body + 40);
                h.frameLeft = S16(d, body + 48);
                h.frameTop = S16(d, body + 50);
                h.frameRight = S16(d, body + 52);
                h.frameBottom = S16(d, body + 54);
            }
        } else if (id == "strf" && inVideo && size >= 40) {
            h.formatWidth = std::int32_t(U32(d, body + 4));
            h.formatHeight = std::int32_t(U32(d, body + 8));
            h.compression = U32(d, body + 16);
        } else if (id == "strn" && inVideo) {
            h.name = d.substr(body, size);
            h.name = h.name.substr(0, h.name.find('\0'));
            inVideo = false;
        }
        at = body + size + (size & 1);
    }
}

}   // namespace

StoredStreamHeader ReadStoredStreamHeader(const std::string& path) {
    StoredStreamHeader h;
    std::ifstream in(path, std::ios::binary);
    std::string head(1 << 20, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    if (head.size() < 12 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "AVI ") != 0) return h;
    bool inVideo = false;
    Walk(head, 12, head.size(), h, inVideo);
    return h;
}

namespace {

std::string Field(const std::string& info, const std::string& name) {
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name, 0) == 0) {
            const auto colon = line.find(':');
            std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    return "";
}

}   // namespace

SoxRead ReadWithSox(const std::filesystem::path& file) {
    SoxRead read;
    const RunResult info = Run({"sox", "--info", file.string()});
    if (info.exitCode != 0) {
        read.error = info.err;
        return read;
    }
    read.rate = unsigned(std::stoul("0" + Field(info.out, "Sample Rate")));
    read.channels = unsigned(std::stoul("0" + Field(info.out, "Channels")));
    read.bits = unsigned(std::stoul("0" + Field(info.out, "Precision")));   // "16-bit"
    read.encoding = Field(info.out, "Sample Encoding");
    // "Duration       : 00:00:00.07 = 3000 samples ~ 5.10204 CDDA sectors"
    const std::string duration = Field(info.out, "Duration");
    if (const auto at = duration.find("= "); at != std::string::npos)
        read.samples = std::stoull(duration.substr(at + 2));
    RunResult raw = Run({"sox", "-V1", file.string(), "-t", "raw", "-"});
    if (raw.exitCode != 0) {
        read.error = raw.err;
        return read;
    }
    read.raw = std::move(raw.out);
    read.ok = true;
    return read;
}

std::vector<std::int16_t> DecodeMonoSound(const std::string& path, int rate) {
    const RunResult run = Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar",
                               std::to_string(rate), "-f", "s16le", "-"});
    if (run.exitCode != 0) return {};
    std::vector<std::int16_t> samples(run.out.size() / 2);
    std::memcpy(samples.data(), run.out.data(), samples.size() * 2);
    return samples;
}

std::vector<double> ToneStarts(const std::vector<std::int16_t>& samples, int rate, double pitch, double level) {
    const std::size_t window = std::size_t(rate / 50), hop = std::size_t(rate / 200);
    const double k = 2 * std::cos(2 * M_PI * pitch / rate);
    std::vector<double> starts;
    bool on = false;
    for (std::size_t at = 0; at + window <= samples.size(); at += hop) {
        // Goertzel: the amplitude of that one frequency over the window.
        double s1 = 0, s2 = 0;
        for (std::size_t i = 0; i < window; ++i) {
            const double s0 = samples[at + i] / 32768.0 + k * s1 - s2;
            s2 = s1, s1 = s0;
        }
        const double amplitude = 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / double(window);
        // Below half the level again before a new start counts.
        if (!on && amplitude > level) starts.push_back(double(at + window / 2) / rate), on = true;
        else if (on && amplitude < level / 2) on = false;
    }
    return starts;
}

double PeakLevel(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak / 32768.0;
}

}   // namespace testsupport
