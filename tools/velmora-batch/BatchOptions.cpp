#include "BatchOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <sstream>

namespace velmorabatch {
namespace {

struct Format { const char* label; const char* extension; };
// The wizard's eleven, and Matroska: the AVI recording's streams in an MKV file.
constexpr std::array<Format, 12> kFormats{{{"AVI", ".avi"}, {"WMV", ".wmv"}, {"MPEG1", ".mpg"}, {"MPEG2", ".mpg"},
                                           {"MP4", ".mp4"}, {"FLV", ".flv"}, {"3G2", ".3g2"}, {"3GP", ".3gp"},
                                           {"SWF", ".swf"}, {"MOV", ".mov"}, {"ASF", ".asf"}, {"MKV", ".mkv"}}};
constexpr std::array<int, 7> kFrameRates{5, 10, 15, 20, 25, 29, 30};
constexpr std::array<const char*, 4> kQualities{"Low", "Good", "Better", "Best"};
constexpr std::array<const char*, 3> kModes{"timings", "interval", "manual"};

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

bool SameNoCase(std::string_view a, std::string_view b) { return Upper(std::string(a)) == Upper(std::string(b)); }

std::optional<int> Number(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Checks a value and stores it; the text says what is wrong.
using Apply = std::function<std::string(BatchSettings&, const std::string&)>;

struct Option {
    const char* name;
    const char* value;   // nullptr: a switch
    std::string defaultText;
    const char* help;
    Apply apply;
};

Apply NumberIn(int BatchSettings::*field, int low, int high) {
    return [=](BatchSettings& s, const std::string& text) -> std::string {
        auto n = Number(text);
        if (!n || *n < low || *n > high)
            return "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        s.*field = *n;
        return {};
    };
}

Apply Switch(bool BatchSettings::*field, bool value) {
    return [=](BatchSettings& s, const std::string&) -> std::string {
        s.*field = value;
        return {};
    };
}

std::string Join(auto const& items) {
    std::ostringstream out;
    bool first = true;
    for (const auto& item : items) out << (first ? "" : ", ") << item, first = false;
    return out.str();
}

const std::vector<Option>& Options() {
    static const BatchSettings d;
    static const std::vector<Option> options{
        {"--format", "FORMAT", d.format, "output format: AVI, WMV, MPEG1, MPEG2, MP4, FLV, 3G2, 3GP, SWF, MOV, ASF, or MKV (the AVI "
         "recording's streams in Matroska)",
         [](BatchSettings& s, const std::string& v) -> std::string {
             for (const auto& f : kFormats)
                 if (SameNoCase(v, f.label)) return s.format = f.label, std::string();
             return "is not a format";
         }},
        {"--size", "WxH", std::to_string(d.width) + "x" + std::to_string(d.height),
         "video size in pixels, at least 100x96 (3G2 and 3GP: 128x96, 176x144, 352x288, 704x576 or 1408x1152)",
         [](BatchSettings& s, const std::string& v) -> std::string {
             auto x = v.find_first_of("xX");
             auto w = Number(std::string_view(v).substr(0, x));
             auto h = x == std::string::npos ? std::nullopt : Number(std::string_view(v).substr(x + 1));
             if (!w || !h) return "must be WIDTHxHEIGHT, for example 1280x720";
             if (*w < 100 || *h < 96 || *w > 7680 || *h > 4320)
                 return "must be at least 100x96 and at most 7680x4320";
             s.width = *w, s.height = *h;
             return {};
         }},
        {"--fps", "N", std::to_string(d.frameRate), "frames per second: 5, 10, 15, 20, 25, 29 (29.97, NTSC) or 30",
         [](BatchSettings& s, const std::string& v) -> std::string {
             auto n = Number(v);
             if (!n || std::find(kFrameRates.begin(), kFrameRates.end(), *n) == kFrameRates.end())
                 return "must be one of " + Join(kFrameRates);
             s.frameRate = *n;
             return {};
         }},
        {"--mode", "MODE", "timings",
         "how slides advance: timings (the deck's own), interval (every --interval seconds) or manual",
         [](BatchSettings& s, const std::string& v) -> std::string {
             for (std::size_t i = 0; i < kModes.size(); ++i)
                 if (SameNoCase(v, kModes[i])) return s.captureMode = int(i) + 1, std::string();
             return "must be timings, interval or manual";
         }},
        {"--interval", "SECONDS", std::to_string(d.interval), "seconds per slide with --mode interval: 1 to 30",
         NumberIn(&BatchSettings::interval, 1, 30)},
        {"--default-interval", "SECONDS", std::to_string(d.defaultInterval),
         "with --mode timings, seconds a slide without a timing of its own stays: 0 to 3600 (0: it waits, "
         "and the deck runs into --timeout)",
         NumberIn(&BatchSettings::defaultInterval, 0, 3600)},
        {"--codec", "CODEC", d.codec,
         "video of MP4 and MKV output: h264 (with AAC sound, as browsers play it) or mpeg4 (MP4 as the wizard "
         "makes it; MKV with the AVI recording's streams)",
         [](BatchSettings& s, const std::string& v) -> std::string {
             for (const char* codec : {"h264", "mpeg4"})
                 if (SameNoCase(v, codec)) return s.codec = codec, std::string();
             return "must be h264 or mpeg4";
         }},
        {"--render", nullptr, "on without --sound",
         "skip the still stretches of a show (nothing moving, nothing playing, no effect due) instead of waiting "
         "them out; effects, transitions and media still play in real time",
         Switch(&BatchSettings::render, true)},
        {"--real-time", nullptr, "off", "record every second in real time, as on the desk",
         Switch(&BatchSettings::realTime, true)},
        {"--mouse", nullptr, "off", "draw the mouse pointer into the video", Switch(&BatchSettings::mouse, true)},
        {"--sound", "DEVICE", d.soundDevice,
         "record sound from this capture device (its number or name as --list-sound-devices shows), or none",
         [](BatchSettings& s, const std::string& v) -> std::string {
             if (v.empty()) return "must name a device, or none";
             s.soundDevice = SameNoCase(v, "none") ? "none" : v;
             return {};
         }},
        {"--audio-quality", "QUALITY", d.audioQuality, "sound quality: Low, Good, Better or Best",
         [](BatchSettings& s, const std::string& v) -> std::string {
             for (const char* q : kQualities)
                 if (SameNoCase(v, q)) return s.audioQuality = q, std::string();
             return "must be Low, Good, Better or Best";
         }},
        {"--quality", "PERCENT", std::to_string(d.quality), "video quality: 0 to 100",
         NumberIn(&BatchSettings::quality, 0, 100)},
        {"--compressor", "NAME", "the default",
         "video compressor of AVI output, by its description as --list-compressors shows it",
         [](BatchSettings& s, const std::string& v) -> std::string {
             if (v.empty()) return "must name a compressor";
             s.compressor = v;
             return {};
         }},
        {"--output", "FOLDER", d.outputFolder.string(), "folder the videos go to (made when missing)",
         [](BatchSettings& s, const std::string& v) -> std::string {
             if (v.empty()) return "must name a folder";
             s.outputFolder = v;
             return {};
         }},
        {"--jobs", "N", std::to_string(d.jobs), "decks recorded at once, each on a display and office of its own: 1 to 64",
         NumberIn(&BatchSettings::jobs, 1, 64)},
        {"--timeout", "SECONDS", std::to_string(d.timeout),
         "seconds a deck may take beyond its own length before it is ended: 10 to 86400",
         NumberIn(&BatchSettings::timeout, 10, 86400)},
        {"--json", nullptr, "off", "one JSON line per deck on standard output instead of progress lines",
         Switch(&BatchSettings::json, true)},
        {"--chapters", nullptr, "off", "one chapter per slide (MP4, MOV and MKV output)",
         Switch(&BatchSettings::chapters, true)},
        {"--subtitles", nullptr, "off", "the speaker notes as a subtitle track, each while its slide is shown",
         Switch(&BatchSettings::subtitles, true)},
    };
    return options;
}

}  // namespace

bool Renders(const BatchSettings& settings) { return !settings.realTime && settings.soundDevice == "none"; }

std::string FormatExtension(const std::string& format) {
    for (const auto& f : kFormats)
        if (SameNoCase(format, f.label)) return f.extension;
    return {};
}

ParsedArguments ParseBatchArguments(const std::vector<std::string>& arguments) {
    ParsedArguments result;
    BatchSettings settings;
    bool onlyInputs = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (onlyInputs || argument.empty() || argument[0] != '-' || argument == "-") {
            settings.inputs.emplace_back(argument);
            continue;
        }
        if (argument == "--") { onlyInputs = true; continue; }
        if (argument == "--help" || argument == "-h") { result.help = true; return result; }
        if (argument == "--list-sound-devices") { result.listSoundDevices = true; return result; }
        if (argument == "--list-compressors") { result.listCompressors = true; return result; }
        std::string name = argument, value;
        bool inlineValue = false;
        if (auto eq = argument.find('='); eq != std::string::npos)
            name = argument.substr(0, eq), value = argument.substr(eq + 1), inlineValue = true;
        auto option = std::find_if(Options().begin(), Options().end(), [&](const Option& o) { return name == o.name; });
        if (option == Options().end()) {
            result.error = "unknown option " + name;
            return result;
        }
        if (option->value && !inlineValue) {
            if (i + 1 >= arguments.size()) {
                result.error = name + " needs a value (" + option->value + ")";
                return result;
            }
            value = arguments[++i];
        } else if (!option->value && inlineValue) {
            result.error = name + " takes no value";
            return result;
        }
        if (std::string problem = option->apply(settings, value); !problem.empty()) {
            result.error = name + " " + value + ": " + problem;
            return result;
        }
    }
    // Checks that need several options together.
    const bool mobile = settings.format == "3G2" || settings.format == "3GP";
    if (mobile) {
        static const std::array<std::pair<int, int>, 5> sizes{{{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}}};
        if (std::find(sizes.begin(), sizes.end(), std::pair{settings.width, settings.height}) == sizes.end()) {
            result.error = "--size: " + settings.format + " takes 128x96, 176x144, 352x288, 704x576 or 1408x1152";
            return result;
        }
    }
    if ((settings.format == "MPEG1" || settings.format == "MPEG2") && settings.frameRate != 25 &&
        settings.frameRate != 29) {
        result.error = "--fps: " + settings.format + " takes 25 or 29";
        return result;
    }
    if (!settings.compressor.empty() && settings.format != "AVI" && settings.format != "MKV") {
        result.error = "--compressor applies to AVI and MKV output only";
        return result;
    }
    if (settings.render && settings.realTime) {
        result.error = "--render and --real-time exclude each other";
        return result;
    }
    if (settings.render && settings.soundDevice != "none") {
        result.error = "--render cannot record live sound: --sound records in real time";
        return result;
    }
    if (settings.codec != BatchSettings().codec && settings.format != "MP4" && settings.format != "MKV") {
        result.error = "--codec applies to MP4 and MKV output only";
        return result;
    }
    if (!settings.compressor.empty() && settings.format == "MKV" && settings.codec == "h264") {
        result.error = "--compressor: MKV output is H.264 unless --codec mpeg4 keeps the recording's own streams";
        return result;
    }
    if ((settings.chapters || settings.subtitles) && settings.format != "MP4" && settings.format != "MOV" &&
        settings.format != "MKV") {
        result.error = std::string(settings.chapters ? "--chapters" : "--subtitles") + " needs MP4, MOV or MKV output";
        return result;
    }
    if (settings.inputs.empty()) {
        result.error = "no deck given: name presentation files or folders";
        return result;
    }
    result.settings = std::move(settings);
    return result;
}

std::string BatchUsage() {
    std::ostringstream out;
    out << "Usage: velmora-batch [OPTION]... DECK|FOLDER...\n"
           "Records each presentation as a slide show and turns it into a video, without a desk.\n"
           "Folders are searched for .ppt, .pptx, .pps, .ppsx, .pptm, .ppsm and .odp files.\n\n"
           "Options (default in brackets):\n";
    for (const auto& o : Options()) {
        std::string left = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : std::string());
        out << left << std::string(left.size() < 30 ? 30 - left.size() : 1, ' ') << o.help << " [" << o.defaultText
            << "]\n";
    }
    out << "  --list-sound-devices          the capture devices --sound can name, then exit\n"
           "  --list-compressors            the compressors --compressor can name, then exit\n"
           "  --help                        this text, then exit\n\n"
           "Exit status: 0 when every deck made a video, 1 when any failed, 2 for a wrong command line.\n";
    return out.str();
}

std::vector<std::string> WorkerArguments(const BatchSettings& s) {
    std::vector<std::string> a{"--format",   s.format,
                               "--size",     std::to_string(s.width) + "x" + std::to_string(s.height),
                               "--fps",      std::to_string(s.frameRate),
                               "--mode",     kModes[std::size_t(s.captureMode - 1)],
                               "--interval", std::to_string(s.interval),
                               "--default-interval", std::to_string(s.defaultInterval),
                               "--sound",    s.soundDevice,
                               "--audio-quality", s.audioQuality,
                               "--quality",  std::to_string(s.quality),
                               "--codec",    s.codec};
    if (!s.compressor.empty()) a.insert(a.end(), {"--compressor", s.compressor});
    if (s.mouse) a.push_back("--mouse");
    if (s.render) a.push_back("--render");
    if (s.realTime) a.push_back("--real-time");
    if (s.chapters) a.push_back("--chapters");
    if (s.subtitles) a.push_back("--subtitles");
    return a;
}

}  // namespace velmorabatch
