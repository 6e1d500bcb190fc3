#include "convert/ConversionCommandLine.h"

#include "settings/Catalogue.h"

#include <cstdio>

namespace {

// The fixed pieces around the format's own (settings/Catalogue.h).
constexpr const char* kProgram = "ffmpeg";
constexpr const char* kInputOpener = " -y -i \"";
constexpr const char* kQuote = "\"";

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

}   // namespace

int OutputFormatIndex(std::string_view outputFormat) {
    const VideoFormat* format = FindVideoFormat(outputFormat);
    return format && format->lead ? int(format - kVideoFormats.data()) : 0;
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

    if (formatIndex <= 0 || std::size_t(formatIndex) >= kVideoFormats.size()) return {};
    const VideoFormat& format = kVideoFormats[std::size_t(formatIndex)];
    if (!format.lead) return {};
    std::string middle = format.lead + frameRateOption + format.tail;
    if (format.withBitRate) middle += bitRateOption;
    if (format.withSampleRate) middle += sampleRateOption;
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
