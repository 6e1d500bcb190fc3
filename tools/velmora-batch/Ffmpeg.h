#pragma once
// ffmpeg for the batch's own finishing steps (chapters, subtitles, Matroska), found in the
// program's folder first, then on PATH.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmorabatch {

// Runs ffmpeg with the arguments (no shell); false with its own complaint in *error.
bool RunFfmpeg(const std::vector<std::string>& arguments, std::string* error);

// The AVI recording's streams, copied as they are into a Matroska file.
bool RemuxIntoMatroska(const std::filesystem::path& avi, const std::filesystem::path& mkv, std::string* error);

// The file's length in seconds, as ffprobe tells it.
std::optional<double> ProbeDuration(const std::filesystem::path& file);

}   // namespace velmorabatch
