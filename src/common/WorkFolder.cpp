#include "common/WorkFolder.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool IsWritableFolder(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// An empty fallback would put the intermediate files into the root folder: the system's
// temporary folder serves instead.
std::string UsableFallback(const std::string& fallback) {
    if (!fallback.empty()) return fallback;
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    return ec ? std::string("/tmp") : temp.string();
}

}  // namespace

std::string GetProgramFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
}

std::string GetWorkFolderIn(const std::string& programFolder, const std::string& fallback) {
    if (programFolder.empty()) return UsableFallback(fallback);
    fs::path folder = fs::path(programFolder) / "Temp";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Also when it existed already; but a file of that name, or a folder we cannot write to,
    // would only make the writer fail later.
    if (IsWritableFolder(folder)) return folder.string();
    return UsableFallback(fallback);
}

std::string GetWorkFolder(const std::string& fallback) { return GetWorkFolderIn(GetProgramFolder(), fallback); }

std::string FolderPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string FileNamePart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WorkFolderFile(const std::string& aviFileName, const std::string& fileName) {
    return GetWorkFolder(FolderPart(aviFileName)) + "/" + fileName;
}
