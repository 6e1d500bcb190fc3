#pragma once
// A file's whole contents, byte for byte: empty when it cannot be read.

#include <filesystem>
#include <string>

namespace testsupport {

std::string FileContents(const std::filesystem::path& file);

}   // namespace testsupport
