#include "support/FileContents.h"

#include <fstream>
#include <iterator>

namespace testsupport {

std::string FileContents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}   // namespace testsupport
