#include "wizard/OutputFileName.h"

#include <fnmatch.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {
constexpr const char* kPatterns[] = {"*.ppt", "*.pptx", "*.pps", "*.ppsx", "*.odp", "*.pptm", "*.ppsm"};
}   // namespace

bool IsPresentationFileName(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    if (name.empty()) return false;
    for (const char* pattern : kPatterns)
        if (fnmatch(pattern, name.c_str(), FNM_CASEFOLD) == 0) return true;
    return false;
}

std::string PresentationTypesText() {
    std::string text;
    const std::size_t count = std::size(kPatterns);
    for (std::size_t i = 0; i < count; ++i)
        text += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(kPatterns[i] + 1);
    return text;
}

bool MakeOutputFileName(std::string& path, const std::string& presentation, const std::string& extension) {
    if (path.empty()) return false;
    std::error_code ec;
    const fs::path folder(path);
    std::string name;
    if (folder.filename().stem().empty() || fs::is_directory(folder, ec)) {
        const std::string stem = fs::path(presentation).filename().stem().string();
        if (stem.empty()) return false;
        name = stem + extension;
    }
    fs::path joined = name.empty() ? folder : folder / name;
    path = joined.lexically_normal().string();
    return true;
}

std::string RemoveFileSpec(const std::string& path) { return fs::path(path).parent_path().string(); }

bool IsEnoughFreeSpace(std::uint64_t freeBytes) {
    constexpr std::uint64_t kFourGiB = std::uint64_t(4) << 30;
    constexpr std::uint64_t kHundredMiB = 104857600;
    if (freeBytes >= kFourGiB) return true;
    return (freeBytes & ~std::uint64_t(0xFFFFF)) > kHundredMiB;
}
