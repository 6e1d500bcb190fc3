#include "common/WorkFolder.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool IsWritableFolder(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// The user's own work folder: $XDG_CACHE_HOME/velmora/Temp (~/.cache/velmora/Temp).
fs::path UserWorkFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return fs::path(cache) / "velmora" / "Temp";
    const char* home = std::getenv("HOME");
    std::string homeFolder = home && *home == '/' ? home : "";
    if (homeFolder.empty())
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) homeFolder = entry->pw_dir;
    if (homeFolder.empty()) return {};
    return fs::path(homeFolder) / ".cache" / "velmora" / "Temp";
}

// An installed program's folder is usually not writable by its users: then the user's own
// work folder, never one of the user's folders while that can be had; then the caller's fallback
// where it is a folder we may write to (an empty one would mean the root folder), then the
// system's temporary folder, so that a recording always has somewhere to go.
std::string UsableFallback(const std::string& fallback) {
    std::error_code ec;
    if (fs::path own = UserWorkFolder(); !own.empty()) {
        fs::create_directories(own, ec);
        if (IsWritableFolder(own)) return own.string();
    }
    if (!fallback.empty() && IsWritableFolder(fallback)) return fallback;
    fs::path temp = fs::temp_directory_path(ec);
    return ec ? std::string("/tmp") : temp.string();
}

// A folder that is ours alone: a real folder (no link), owned by us, entered by nobody else.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::mutex g_recordingFolderLock;
std::string g_recordingFolder;   // under g_recordingFolderLock

}   // namespace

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

std::string GetWorkFolder(const std::string& fallback) {
    // A run that records several decks at once gives each process a work folder of its own.
    if (const char* own = std::getenv("VELMORA_WORK_FOLDER"); own && *own == '/') {
        std::error_code ec;
        fs::create_directories(own, ec);
        if (IsWritableFolder(own)) return own;
    }
    return GetWorkFolderIn(GetProgramFolder(), fallback);
}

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

std::string GetRecordingFolder(const std::string& fallback) {
    std::lock_guard<std::mutex> lock(g_recordingFolderLock);
    if (!g_recordingFolder.empty() && IsPrivateFolder(g_recordingFolder)) return g_recordingFolder;
    g_recordingFolder.clear();
    std::string pattern = GetWorkFolder(fallback) + "/velmora-XXXXXX";
    if (mkdtemp(pattern.data())) g_recordingFolder = pattern;
    return g_recordingFolder;
}

void RemoveRecordingFolderIfEmpty() {
    std::lock_guard<std::mutex> lock(g_recordingFolderLock);
    if (!g_recordingFolder.empty() && rmdir(g_recordingFolder.c_str()) == 0) g_recordingFolder.clear();
}

std::string WorkFolderFile(const std::string& aviFileName, const std::string& fileName) {
    const std::string folder = GetRecordingFolder(FolderPart(aviFileName));
    return folder.empty() ? std::string() : folder + "/" + fileName;
}
