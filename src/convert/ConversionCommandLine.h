#pragma once
// The encoder's command line for each output format, built from fixed pieces and three
// formatted option pieces, and the rule that turns such a line back into an argument vector.
//
// Quoting: a path goes between two quotation marks; inside them a quotation mark is written as
// \" and backslashes are doubled only where they stand before a quotation mark (the command-line
// convention of the platform the lines come from). SplitCommandLine reads a line by the same
// rules, so every path comes back as exactly one argument, whatever characters it holds.
//
// Thread-safety: pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The format's position in kVideoFormats (settings/Catalogue.h), letter case ignored: 1 "WMV"
// to 10 "ASF"; 0 for a name that has no line ("AVI", which is moved, or an unknown one).
int OutputFormatIndex(std::string_view outputFormat);

// " -r %.2f ", " -ar %ld ", " -ab %ldk ".
std::string FrameRateOption(double frameRate);
std::string SampleRateOption(std::int32_t sampleRate);
std::string BitRateOption(std::int32_t bitRate);

// A path as it stands between the two quotation marks of the line.
std::string QuotedPathText(std::string_view path);

// The whole line for a format index that has one (1 to 10), starting with the bare program
// name "ffmpeg"; empty for any other index.
std::string BuildConversionCommandLine(const std::string& inputPath, const std::string& outputPath, int formatIndex,
                                       double frameRate, std::int32_t sampleRate, std::int32_t bitRate);

// Arguments of a line: blanks and tabs outside quotation marks separate them; a quotation mark
// opens or closes a quoted part (which may be empty: "" is an empty argument); 2n backslashes
// before a quotation mark give n backslashes and the mark quotes, 2n+1 give n backslashes and a
// literal mark; other backslashes stand for themselves.
std::vector<std::string> SplitCommandLine(std::string_view line);
