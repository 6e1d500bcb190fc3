#include "recorder/DefaultOutputLocation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

// XDG_VIDEOS_DIR="$HOME/Videos" in user-dirs.dirs: a quoted value, "$HOME/" or absolute.
std::string VideosFolderFromUserDirs(const std::string& home) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    fs::path file = (configHome && *configHome ? fs::path(configHome) : fs::path(home) / ".config") / "user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_VIDEOS_DIR=";
    while (std::getline(in, line)) {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() < 2 || value.front() != '"') continue;
        auto close = value.find('"', 1);
        if (close == std::string::npos) continue;
        value = value.substr(1, close - 1);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        // The home folder itself means the user switched the folder off.
        if (!value.empty() && value.front() == '/' && fs::path(value) != fs::path(home)) return value;
    }
    return {};
}

}   // namespace

std::string GetVideosFolder() {
    const std::string home = HomeFolder();
    std::string videos = VideosFolderFromUserDirs(home);
    return videos.empty() ? (fs::path(home) / "Videos").string() : videos;
}

std::string MakeDefaultOutputLocation() {
    fs::path folder = fs::path(GetVideosFolder()) / "Halvern" / "Ostrevel";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder.string();
}
