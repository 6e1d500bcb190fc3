#include "convert/ConversionCommandLine.h"

#include <array>
#include <cstdio>
#include <strings.h>

namespace {

// The fixed pieces of the lines. Several begin or end with a blank: where two meet, the line
// has two blanks, as the encoder has always been given them.
constexpr const char* kProgram = "ffmpeg";
constexpr const char* kInputOpener = " -y -i \"";
constexpr const char* kQuote = "\"";
constexpr const char* kWmvVideo = " -b 2496k -g 15 ";
constexpr const char* kMpeg1Codec = "\" -vcodec mpeg1video ";
// MPEG audio needs its rate with a unit: a bare 224 is taken as 224 bit/s and refused.
constexpr const char* kMpeg1Tail = "-b 2496k -g 15 -f mpeg -ab 224k ";
constexpr const char* kMpeg2Codec = "\" -vcodec mpeg2video ";
constexpr const char* kMpeg2Tail = "-b 2496k -g 15 -f dvd -ab 256k ";
constexpr const char* kMp4Codec = "\" -vcodec mpeg4 ";
constexpr const char* kMp4Tail = "-b 2496k -g 15 -f mp4 ";
constexpr const char* kFlvTail = "-b 1152k -g 15 -f flv ";
// No AMR-NB encoder is packaged today: AAC is the sound of these mobile formats.
constexpr const char* k3g2Tail = "-b 1152k -g 15 -ar 8000 -ac 1 -f 3g2 -acodec aac ";
constexpr const char* k3gpTail = "-b 1152k -g 15 -ar 8000 -ac 1 -f 3gp -acodec aac ";
constexpr const char* kSwfTail = "-b 2496k -g 15 -f swf ";
constexpr const char* kMovTail = "-b 2496k -g 15 -f mov ";
constexpr const char* kAsfTail = "-b 2496k -g 15 -f asf ";

constexpr std::array<const char*, 10> kFormatNames = {"WMV", "MPEG1", "MPEG2", "MP4", "FLV",
                                                      "3G2", "3GP",   "SWF",   "MOV", "ASF"};

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0) return {};
    if (std::size_t(n) < sizeof buffer) return std::string(buffer, std::size_t(n));
    std::string text(std::size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(std::size_t(n));
    return text;
}

}  // namespace

int OutputFormatIndex(std::string_view outputFormat) {
    const std::string name(outputFormat);
    for (std::size_t i = 0; i < kFormatNames.size(); ++i)
        if (strcasecmp(name.c_str(), kFormatNames[i]) == 0) return int(i) + 1;
    return 0;
}

std::string FrameRateOption(double frameRate) { return Format(" -r %.2f ", frameRate); }
std::string SampleRateOption(std::int32_t sampleRate) { return Format(" -ar %ld ", long(sampleRate)); }
// The unit matters: a bare number is bits per second to the encoder of today.
std::string BitRateOption(std::int32_t bitRate) { return Format(" -ab %ldk ", long(bitRate)); }

std::string QuotedPathText(std::string_view path) {
    std::string text;
    text.reserve(path.size() + 8);
    std::size_t backslashes = 0;
    for (char c : path) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            text.append(backslashes * 2 + 1, '\\');
            text += '"';
        } else {
            text.append(backslashes, '\\');
            text += c;
        }
        backslashes = 0;
    }
    // The closing quotation mark follows: backslashes before it are doubled.
    text.append(backslashes * 2, '\\');
    return text;
}

std::string BuildConversionCommandLine(const std::string& inputPath, const std::string& outputPath, int formatIndex,
                                       double frameRate, std::int32_t sampleRate, std::int32_t bitRate) {
    const std::string frameRateOption = FrameRateOption(frameRate);
    const std::string sampleRateOption = SampleRateOption(sampleRate);
    const std::string bitRateOption = BitRateOption(bitRate);

    std::string middle;
    switch (formatIndex) {
    case 1: middle = kQuote + frameRateOption + kWmvVideo + bitRateOption; break;
    case 2: middle = kMpeg1Codec + frameRateOption + kMpeg1Tail; break;
    case 3: middle = kMpeg2Codec + frameRateOption + kMpeg2Tail; break;
    case 4: middle = kMp4Codec + frameRateOption + kMp4Tail + bitRateOption; break;
    case 5: middle = kQuote + frameRateOption + kFlvTail + bitRateOption + sampleRateOption; break;
    case 6: middle = kQuote + frameRateOption + k3g2Tail + bitRateOption; break;
    case 7: middle = kQuote + frameRateOption + k3gpTail + bitRateOption; break;
    case 8: middle = kQuote + frameRateOption + kSwfTail + bitRateOption + sampleRateOption; break;
    case 9: middle = kQuote + frameRateOption + kMovTail + bitRateOption; break;
    case 10: middle = kQuote + frameRateOption + kAsfTail + bitRateOption; break;
    default: return {};
    }
    return std::string(kProgram) + kInputOpener + QuotedPathText(inputPath) + middle + kQuote +
           QuotedPathText(outputPath) + kQuote;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) arguments.push_back(std::move(current)), current.clear(), inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            std::size_t n = 0;
            while (i + n < line.size() && line[i + n] == '\\') ++n;
            if (i + n < line.size() && line[i + n] == '"') {
                current.append(n / 2, '\\');
                if (n % 2 == 1) {
                    current += '"';
                    i += n;   // past the literal mark
                } else {
                    i += n - 1;   // the mark itself quotes, next round
                }
            } else {
                current.append(n, '\\');
                i += n - 1;
            }
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        current += c;
    }
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}
