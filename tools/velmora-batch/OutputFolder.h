#pragma once
// The folder the videos go to, checked before any deck runs: a deck is recorded only when its
// video can be put in place.
//
// Thread-safety: any thread.

#include <filesystem>
#include <string>

namespace velmorabatch {

// Makes the folder when it is missing; "" when videos can be written there, else why not
// ("--output /x/talk.mp4: not a folder", "--output /ro: Read-only file system").
std::string PrepareOutputFolder(const std::filesystem::path& folder);

}   // namespace velmorabatch
