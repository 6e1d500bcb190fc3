#include "Ffmpeg.h"

#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"

#include <cstdlib>

namespace velmorabatch {

namespace fs = std::filesystem;

bool RunFfmpeg(const std::vector<std::string>& arguments, std::string* error) {
    auto ffmpeg = platform::FindProgram("ffmpeg", {platform::ProgramFolder()});
    if (!ffmpeg) return *error = "ffmpeg is not installed", false;
    platform::ProcessLaunch launch;
    launch.program = *ffmpeg;
    launch.arguments = {"-nostdin", "-v", "error", "-y"};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    std::string output, errors;
    auto exit = platform::RunProcess(launch, std::chrono::minutes(30), &output, &errors);
    if (exit && exit->Succeeded()) return true;
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) errors.pop_back();
    *error = !exit ? "ffmpeg took longer than 30 minutes" : "ffmpeg failed (" + exit->Describe() + "): " + errors;
    return false;
}

bool RemuxIntoMatroska(const fs::path& avi, const fs::path& mkv, std::string* error) {
    if (!RunFfmpeg({"-i", avi.string(), "-map", "0", "-c", "copy", "-f", "matroska", mkv.string()}, error)) {
        std::error_code ec;
        fs::remove(mkv, ec);
        return false;
    }
    return true;
}

std::optional<double> ProbeDuration(const fs::path& file) {
    auto ffprobe = platform::FindProgram("ffprobe", {platform::ProgramFolder()});
    if (!ffprobe) return std::nullopt;
    platform::ProcessLaunch launch;
    launch.program = *ffprobe;
    launch.arguments = {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file.string()};
    std::string output;
    auto exit = platform::RunProcess(launch, std::chrono::seconds(30), &output);
    if (!exit || !exit->Succeeded()) return std::nullopt;
    char* end = nullptr;
    double seconds = std::strtod(output.c_str(), &end);
    return end != output.c_str() ? std::optional(seconds) : std::nullopt;
}

}   // namespace velmorabatch
