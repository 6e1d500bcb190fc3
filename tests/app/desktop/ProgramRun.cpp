#include "desktop/ProgramRun.h"

#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"
#include "settings/RegSettings.h"

#include <cstdlib>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace desktoptest {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

fs::path Program(const std::string& name) {
    auto found = platform::FindProgram(name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    return found ? *found : fs::path(name);
}

// Runs a program to its end (at most timeout); its output and error output in *log.
bool Run(const std::vector<std::string>& command, std::chrono::milliseconds timeout, std::string* log = nullptr) {
    platform::ProcessSpec spec;
    spec.program = Program(command.front());
    spec.arguments.assign(command.begin() + 1, command.end());
    spec.ownProcessGroup = true;
    std::string out, err;
    auto exit = platform::RunProcess(spec, timeout, &out, &err);
    if (log) *log += out + err;
    return exit && exit->Succeeded();
}

}  // namespace

fs::path InstallInto(const fs::path& prefix, std::string* log) {
    const std::string build = Env("VELMORA_BINARY_DIR");
    if (build.empty()) return {};
    if (!Run({"cmake", "--install", build, "--prefix", prefix.string()}, 120s, log)) return {};
    const fs::path program = prefix / "bin" / "velmora";
    std::error_code ec;
    return fs::exists(program, ec) ? program : fs::path();
}

void PresetSettings(const fs::path& registry, const RecordingSettings& s) {
    const std::string previous = Env("VELMORA_REGISTRY");
    setenv("VELMORA_REGISTRY", registry.c_str(), 1);
    {
        CRegSettings settings;
        settings.WriteNumber(kSectionPPTSettings, "SlideShowCaptureMode", s.captureMode);
        settings.WriteNumber(kSectionPPTSettings, "TimeinSec", s.intervalSeconds - 1);
        settings.WriteNumber(kSectionAVSettings, "Resolution", 6);   // Custom...
        settings.WriteNumber(kSectionAVSettings, "ResolutionWidth", s.width);
        settings.WriteNumber(kSectionAVSettings, "ResolutionHeight", s.height);
        settings.WriteNumber(kSectionAVSettings, "FrameRate", s.frameRate);
        settings.WriteNumber(kSectionAVSettings, "CaptureSound", 0);
        settings.WriteString(kSectionAVSettings, "OutputFormat", "AVI");
        settings.WriteNumber(kSectionFinish, "RecordAutomatically", 1);
        settings.WriteNumber(kSectionFinish, "RunVideo", 0);
    }
    if (previous.empty()) unsetenv("VELMORA_REGISTRY");
    else setenv("VELMORA_REGISTRY", previous.c_str(), 1);
}

WalkResult WalkWizard(const WalkOptions& o) {
    WalkResult result;
    const fs::path walker = fs::path(Env("VELMORA_SOURCE_DIR")) / "tools" / "walk-wizard.sh";
    // A runtime folder of the run's own: the single-instance lock lives there, and tests that
    // run side by side are not each other's "running instance".
    const fs::path runtime = o.registry.parent_path() / "runtime";
    std::error_code ec;
    fs::create_directories(runtime, ec);
    chmod(runtime.c_str(), 0700);
    if (o.user)
        if (const passwd* entry = getpwnam(o.user->c_str())) lchown(runtime.c_str(), entry->pw_uid, entry->pw_gid);
    std::vector<std::pair<std::string, std::string>> environment = {
        {"VELMORA_REGISTRY", o.registry.string()}, {"DISPLAY", Env("DISPLAY")}, {"XDG_RUNTIME_DIR", runtime.string()}};
    environment.insert(environment.end(), o.environment.begin(), o.environment.end());
    std::vector<std::string> walk = {walker.string(), "--program", o.program.string(), "--deck", o.deck.string(),
                                     "--timeout", std::to_string(o.timeoutSeconds)};
    if (!o.shots.empty()) walk.insert(walk.end(), {"--shots", o.shots.string()});

    platform::ProcessSpec spec;
    spec.ownProcessGroup = true;
    spec.outputLimit = 256 * 1024;
    if (o.user) {
        // As that user, with a clean environment of its own: nothing of root's leaks in.
        const passwd* entry = getpwnam(o.user->c_str());
        spec.program = Program("runuser");
        spec.arguments = {"-u", *o.user, "--", Program("env").string(), "-i",
                          "HOME=" + std::string(entry ? entry->pw_dir : "/nonexistent"),
                          "PATH=/usr/local/bin:/usr/bin:/bin", "USER=" + *o.user, "LOGNAME=" + *o.user};
        for (const auto& [name, value] : environment) spec.arguments.push_back(name + "=" + value);
        spec.arguments.insert(spec.arguments.end(), walk.begin(), walk.end());
    } else {
        spec.program = walker;
        spec.arguments.assign(walk.begin() + 1, walk.end());
        spec.environment = environment;
        spec.unsetEnvironment = o.unsetEnvironment;
    }
    std::string out, err;
    auto exit = platform::RunProcess(spec, std::chrono::seconds(o.timeoutSeconds + 30), &out, &err);
    result.log = err + out;
    // The last line of the output names the video.
    std::string last;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) last = line;
    result.video = last;
    result.ok = exit && exit->Succeeded() && !last.empty() && fs::exists(result.video, ec);
    return result;
}

std::optional<VideoFrames> DecodeVideo(const fs::path& video) {
    VideoFrames decoded;
    std::string probe;
    if (!Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height,r_frame_rate",
              "-of", "default=noprint_wrappers=1", video.string()},
             60s, &probe))
        return std::nullopt;
    std::istringstream in(probe);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("width=", 0) == 0) decoded.width = std::atoi(line.c_str() + 6);
        if (line.rfind("height=", 0) == 0) decoded.height = std::atoi(line.c_str() + 7);
        if (line.rfind("r_frame_rate=", 0) == 0) {
            int num = 0, den = 1;
            if (std::sscanf(line.c_str() + 13, "%d/%d", &num, &den) == 2 && den) decoded.frameRate = double(num) / den;
        }
    }
    if (decoded.width <= 0 || decoded.height <= 0) return std::nullopt;
    platform::ProcessSpec spec;
    spec.program = Program("ffmpeg");
    spec.arguments = {"-v", "error", "-i", video.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"};
    const std::size_t frameSize = std::size_t(decoded.width) * decoded.height * 3;
    spec.outputLimit = std::size_t(1) << 31;
    std::string raw, err;
    auto exit = platform::RunProcess(spec, 300s, &raw, &err);
    if (!exit || !exit->Succeeded() || raw.size() % frameSize != 0) return std::nullopt;
    for (std::size_t at = 0; at < raw.size(); at += frameSize)
        decoded.frames.emplace_back(raw.begin() + at, raw.begin() + at + frameSize);
    return decoded;
}

double ShareOfColour(const std::vector<std::uint8_t>& frame, std::uint32_t colour) {
    const int r = (colour >> 16) & 255, g = (colour >> 8) & 255, b = colour & 255;
    std::size_t near = 0, pixels = frame.size() / 3;
    for (std::size_t i = 0; i + 2 < frame.size(); i += 3)
        if (std::abs(frame[i] - r) <= 24 && std::abs(frame[i + 1] - g) <= 24 && std::abs(frame[i + 2] - b) <= 24) ++near;
    return pixels ? double(near) / pixels : 0;
}

double ShareOfBlack(const std::vector<std::uint8_t>& frame) { return ShareOfColour(frame, 0x000000); }

std::optional<std::string> UnprivilegedUser() {
    const std::string name = "velmora-user";
    if (getpwnam(name.c_str())) return name;
    if (geteuid() != 0) return std::nullopt;
    if (!Run({"useradd", "--create-home", "--shell", "/bin/sh", name}, 60s)) return std::nullopt;
    return getpwnam(name.c_str()) ? std::optional<std::string>(name) : std::nullopt;
}

}  // namespace desktoptest
