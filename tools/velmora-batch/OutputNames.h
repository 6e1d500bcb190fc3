#pragma once
// Final names of the videos: numbered as the wizard numbers them (talk.mp4, talk1.mp4, ...),
// taken atomically, so that neither an existing file nor another job's video is replaced.
//
// Thread-safety: any thread; two jobs never get the same name.

#include <filesystem>
#include <optional>
#include <string>

namespace velmorabatch {

// Moves the finished file into folder under stem + extension, or the first free numbered
// name; the name it got, or nullopt (with the reason in *error).
std::optional<std::filesystem::path> MoveToNumberedName(const std::filesystem::path& finished,
                                                       const std::filesystem::path& folder, const std::string& stem,
                                                       const std::string& extension, std::string* error);

}  // namespace velmorabatch
