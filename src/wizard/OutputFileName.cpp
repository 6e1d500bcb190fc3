#include "wizard/OutputFileName.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

bool IsPresentationFileName(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".ppt" || extension == ".pptx" || extension == ".pps" || extension == ".ppsx";
}

std::string OutputFilePath(const std::string& folder, const std::string& presentation, const std::string& extension) {
    if (folder.empty() || presentation.empty()) return {};
    std::string name = std::filesystem::path(presentation).stem().string() + extension;
    return (std::filesystem::path(folder) / name).string();
}
