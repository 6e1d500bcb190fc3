#pragma once
// Where a program that we start is found: never the current folder by accident.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A name with a slash is taken as the path it is. A bare name is looked for in each of
// firstFolders, then in each absolute folder of PATH (empty and relative entries, which
// would mean the current folder, are skipped). Only an executable regular file counts.
std::optional<std::filesystem::path> FindProgram(const std::string& name,
                                                 const std::vector<std::filesystem::path>& firstFolders = {});

// The folder of the running executable; empty when it cannot be told.
std::filesystem::path ProgramFolder();

}   // namespace platform
