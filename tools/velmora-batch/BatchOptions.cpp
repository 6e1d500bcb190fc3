#include "BatchOptions.h"

#include "settings/Catalogue.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <sstream>

namespace velmorabatch {
namespace {

// The words of --mode, in the order of the capture modes (kCaptureOwnTimings first).
constexpr std::array<const char*, 3> kModes{"timings", "interval", "manual"};

// Every rate of the wizard's lists, in order, once.
std::vector<int> FrameRates() {
    std::vector<int> rates;
    for (const auto& r : kGeneralFrameRates) rates.push_back(r.stored);
    for (const auto& r : kTelevisionFrameRates) rates.push_back(r.stored);
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

const VideoFormat* FormatOf(const std::string& label) { return FindVideoFormat(label); }

// "a, b, c or d", with `last` before the last item.
std::string ListText(const std::vector<std::string>& items, const std::string& last) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    return text;
}

template <class Keep>
std::string FormatsWhere(Keep keep, const std::string& last) {
    std::vector<std::string> labels;
    for (const VideoFormat& f : kVideoFormats)
        if (keep(f)) labels.emplace_back(f.label);
    return ListText(labels, last);
}

std::string MobileFormats(const std::string& last) {
    return FormatsWhere([](const VideoFormat& f) { return f.sizes == SizeList::Mobile; }, last);
}

std::string MobileSizes() {
    std::vector<std::string> sizes;
    for (const SizeChoice& size : kMobileSizes) sizes.emplace_back(size.label);
    return ListText(sizes, " or ");
}

std::string TelevisionRates() {
    std::vector<std::string> rates;
    for (const FrameRateChoice& rate : kTelevisionFrameRates) rates.push_back(std::to_string(rate.stored));
    return ListText(rates, " or ");
}

std::string FormatHelp() {
    return "output format: " + FormatsWhere([](const VideoFormat& f) { return f.wizard; }, ", ") + ", or " +
           FormatsWhere([](const VideoFormat& f) { return !f.wizard; }, " or ") +
           " (the AVI recording's streams in Matroska)";
}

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
    std::string help;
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
        {"--format", "FORMAT", d.format, FormatHelp(),
         [](BatchSettings& s, const std::string& v) -> std::string {
             if (const VideoFormat* f = FormatOf(v)) return s.format = f->label, std::string();
             return "is not a format";
         }},
        {"--size", "WxH", std::to_string(d.width) + "x" + std::to_string(d.height),
         "video size in pixels, at least " + std::to_string(kMinimumWidth) + "x" + std::to_string(kMinimumHeight) +
             " (" + MobileFormats(" and ") + ": " + MobileSizes() + ")",
         [](BatchSettings& s, const std::string& v) -> std::string {
             auto x = v.find_first_of("xX");
             auto w = Number(std::string_view(v).substr(0, x));
             auto h = x == std::string::npos ? std::nullopt : Number(std::string_view(v).substr(x + 1));
             if (!w || !h) return "must be WIDTHxHEIGHT, for example 1280x720";
             if (*w < kMinimumWidth || *h < kMinimumHeight || *w > 7680 || *h > 4320)
                 return "must be at least " + std::to_string(kMinimumWidth) + "x" + std::to_string(kMinimumHeight) +
                        " and at most 7680x4320";
             s.width = *w, s.height = *h;
             return {};
         }},
        {"--fps", "N", std::to_string(d.frameRate), "frames per second: 5, 10, 15, 20, 25, 29 (29.97, NTSC) or 30",
         [](BatchSettings& s, const std::string& v) -> std::string {
             auto n = Number(v);
             const std::vector<int> rates = FrameRates();
             if (!n || std::find(rates.begin(), rates.end(), *n) == rates.end()) return "must be one of " + Join(rates);
             s.frameRate = *n;
             return {};
         }},
        {"--mode", "MODE", "timings",
         "how slides advance: timings (the deck's own), interval (every --interval seconds) or manual",
         [](BatchSettings& s, const std::string& v) -> std::string {
             for (std::size_t i = 0; i < kModes.size(); ++i)
                 if (SameNoCase(v, kModes[i])) return s.captureMode = kCaptureOwnTimings + int(i), std::string();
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
         "skip the still stretches of a show (its transition and effects over, nothing playing, no step due) "
         "instead of waiting them out; effects, transitions and media still play in real time",
         Switch(&BatchSettings::render, true)},
        {"--real-time", nullptr, "off", "record every second in real time, as on the desk (always so with --sound)",
         Switch(&BatchSettings::realTime, true)},
        {"--mouse", nullptr, "off", "draw the mouse pointer into the video", Switch(&BatchSettings::mouse, true)},
        {"--sound", "DEVICE", d.soundDevice,
         "also record sound from this capture device (its number or name as --list-sound-devices shows), or none",
         [](BatchSettings& s, const std::string& v) -> std::string {
             if (v.empty()) return "must name a device, or none";
             s.soundDevice = SameNoCase(v, "none") ? "none" : v;
             return {};
         }},
        {"--no-deck-sound", nullptr, "the deck's sounds in",
         "leave the deck's own sounds (narration, sounds, clips) out of the video",
         Switch(&BatchSettings::deckSound, false)},
        {"--audio-quality", "QUALITY", d.audioQuality, "sound quality: Low, Good, Better or Best",
         [](BatchSettings& s, const std::string& v) -> std::string {
             for (const AudioQuality& q : kAudioQualities)
                 if (SameNoCase(v, q.name)) return s.audioQuality = q.name, std::string();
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
        {"--jobs", "N", std::to_string(d.jobs),
         "decks recorded at once, each on a display and office of its own: 1 to 64",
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

}   // namespace

bool Renders(const BatchSettings& settings) { return !settings.realTime && settings.soundDevice == "none"; }

std::string FormatExtension(const std::string& format) {
    const VideoFormat* f = FormatOf(format);
    return f ? f->extension : std::string();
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
        if (argument == "--") {
            onlyInputs = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            result.help = true;
            return result;
        }
        if (argument == "--version") {
            result.version = true;
            return result;
        }
        if (argument == "--list-values" || argument.starts_with("--list-values=")) {
            const bool inlineValue = argument.size() > std::string_view("--list-values").size();
            if (!inlineValue && i + 1 >= arguments.size()) {
                result.error = "--list-values needs a value (OPTION)";
                return result;
            }
            result.listValuesOf = inlineValue ? argument.substr(argument.find('=') + 1) : arguments[i + 1];
            const bool known = result.listValuesOf == "--sound" || result.listValuesOf == "--compressor" ||
                               std::any_of(Options().begin(), Options().end(),
                                           [&](const Option& o) { return result.listValuesOf == o.name; });
            if (!known) result.error = "--list-values " + result.listValuesOf + ": is not an option";
            return result;
        }
        if (argument == "--list-sound-devices") {
            result.listSoundDevices = true;
            return result;
        }
        if (argument == "--list-compressors") {
            result.listCompressors = true;
            return result;
        }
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
    const VideoFormat& format = *FormatOf(settings.format);
    if (format.sizes == SizeList::Mobile) {
        const bool listed = std::any_of(kMobileSizes.begin(), kMobileSizes.end(), [&](const SizeChoice& size) {
            return size.width == settings.width && size.height == settings.height;
        });
        if (!listed) {
            result.error = "--size: " + settings.format + " takes " + MobileSizes();
            return result;
        }
    }
    if (format.rates == RateList::Television) {
        const bool listed = std::any_of(kTelevisionFrameRates.begin(), kTelevisionFrameRates.end(),
                                        [&](const FrameRateChoice& rate) { return rate.stored == settings.frameRate; });
        if (!listed) {
            result.error = "--fps: " + settings.format + " takes " + TelevisionRates();
            return result;
        }
    }
    // The recording itself, or its streams in another file, are what a compressor makes.
    if (!settings.compressor.empty() && format.lead) {
        result.error = "--compressor applies to " +
                       FormatsWhere([](const VideoFormat& f) { return !f.lead; }, " and ") + " output only";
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
    if ((settings.chapters || settings.subtitles) && !format.notesCodec) {
        result.error = std::string(settings.chapters ? "--chapters" : "--subtitles") + " needs " +
                       FormatsWhere([](const VideoFormat& f) { return f.notesCodec != nullptr; }, " or ") + " output";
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
           "  --list-values OPTION          the values OPTION takes (or suggests), one a line, then exit\n"
           "  --help                        this text, then exit\n"
           "  --version                     the version, then exit\n\n"
           "Exit status: 0 when every deck made a video, 1 when any failed, 2 for a wrong command line.\n";
    return out.str();
}

std::vector<std::string> OptionValues(const std::string& option) {
    std::vector<std::string> values;
    auto size = [](int width, int height) { return std::to_string(width) + "x" + std::to_string(height); };
    if (option == "--format") {
        for (const VideoFormat& f : kVideoFormats) values.emplace_back(f.label);
    } else if (option == "--size") {
        // The default, then the wizard's sizes; any other is taken as well.
        const BatchSettings d;
        values.push_back(size(d.width, d.height));
        for (const SizeChoice& s : kGeneralSizes) values.push_back(size(s.width, s.height));
        for (const SizeChoice& s : kMobileSizes) values.push_back(size(s.width, s.height));
        std::sort(values.begin() + 1, values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
    } else if (option == "--fps") {
        for (int rate : FrameRates()) values.push_back(std::to_string(rate));
    } else if (option == "--mode") {
        values.assign(kModes.begin(), kModes.end());
    } else if (option == "--audio-quality") {
        for (const AudioQuality& q : kAudioQualities) values.emplace_back(q.name);
    }
    return values;
}

std::vector<std::string> WorkerArguments(const BatchSettings& s) {
    std::vector<std::string> a{"--format",
                               s.format,
                               "--size",
                               std::to_string(s.width) + "x" + std::to_string(s.height),
                               "--fps",
                               std::to_string(s.frameRate),
                               "--mode",
                               kModes[std::size_t(s.captureMode - 1)],
                               "--interval",
                               std::to_string(s.interval),
                               "--default-interval",
                               std::to_string(s.defaultInterval),
                               "--sound",
                               s.soundDevice,
                               "--audio-quality",
                               s.audioQuality,
                               "--quality",
                               std::to_string(s.quality),
                               "--codec",
                               s.codec};
    if (!s.compressor.empty()) a.insert(a.end(), {"--compressor", s.compressor});
    if (s.mouse) a.push_back("--mouse");
    if (s.render) a.push_back("--render");
    if (s.realTime) a.push_back("--real-time");
    if (!s.deckSound) a.push_back("--no-deck-sound");
    if (s.chapters) a.push_back("--chapters");
    if (s.subtitles) a.push_back("--subtitles");
    return a;
}

}   // namespace velmorabatch
