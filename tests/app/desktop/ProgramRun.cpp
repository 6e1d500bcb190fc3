#include "desktop/ProgramRun.h"

#include "platform/process/ProgramSearch.h"
#include "settings/RegSettings.h"
#include "support/MediaReaders.h"
#include "support/Process.h"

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

bool Run(const std::vector<std::string>& command, std::chrono::milliseconds timeout, std::string* log = nullptr) {
    std::vector<std::string> argv = command;
    argv.front() = Program(command.front()).string();
    const testsupport::RunResult run = testsupport::Run(argv, timeout);
    if (log) *log += run.out + run.err;
    return run.exitCode == 0;
}

}   // namespace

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
        settings.WriteNumber(kSectionAVSettings, "Resolution", s.resolution);
        settings.WriteNumber(kSectionAVSettings, "ResolutionWidth", s.width);
        settings.WriteNumber(kSectionAVSettings, "ResolutionHeight", s.height);
        settings.WriteNumber(kSectionAVSettings, "FrameRate", s.frameRate);
        settings.WriteNumber(kSectionAVSettings, "CaptureSound", s.sound ? 1 : 0);
        if (s.sound) {
            settings.WriteNumber(kSectionAVSettings, "SoundDevice", 0);
            settings.WriteString(kSectionAVSettings, "AudioProperties", "44.1 kHz, stereo, 16-bit");
        }
        settings.WriteString(kSectionAVSettings, "OutputFormat", s.format);
        settings.WriteNumber(kSectionFinish, "RecordAutomatically", s.recordAutomatically ? 1 : 0);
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
    // The display's cookie, where the user who runs the program may read it (the test's own lies
    // in a folder only we may enter): a copy in the run's runtime folder.
    if (const char* cookie = std::getenv("XAUTHORITY"); cookie && *cookie) {
        std::string authority = cookie;
        if (o.user) {
            authority = (runtime / "Xauthority").string();
            fs::copy_file(cookie, authority, fs::copy_options::overwrite_existing, ec);
            if (const passwd* entry = getpwnam(o.user->c_str()))
                lchown(authority.c_str(), entry->pw_uid, entry->pw_gid);
        }
        environment.emplace_back("XAUTHORITY", authority);
    }
    environment.insert(environment.end(), o.environment.begin(), o.environment.end());
    std::vector<std::string> walk = {walker.string(),
                                     "--program",
                                     o.program.string(),
                                     "--deck",
                                     o.deck.string(),
                                     "--timeout",
                                     std::to_string(o.timeoutSeconds)};
    if (!o.shots.empty()) walk.insert(walk.end(), {"--shots", o.shots.string()});
    if (o.customSize) walk.insert(walk.end(), {"--custom-size", *o.customSize ? "yes" : "no"});
    if (o.sendKeys) walk.push_back("--send-keys");

    std::vector<std::string> argv;
    testsupport::Environment env;
    if (o.user) {
        // As that user, with a clean environment of its own: nothing of root's leaks in.
        const passwd* entry = getpwnam(o.user->c_str());
        argv = {Program("runuser").string(),
                "-u",
                *o.user,
                "--",
                Program("env").string(),
                "-i",
                "HOME=" + std::string(entry ? entry->pw_dir : "/nonexistent"),
                "PATH=/usr/local/bin:/usr/bin:/bin",
                "USER=" + *o.user,
                "LOGNAME=" + *o.user};
        for (const auto& [name, value] : environment) argv.push_back(name + "=" + value);
        argv.insert(argv.end(), walk.begin(), walk.end());
    } else {
        argv = walk;
        env = environment;
    }
    const testsupport::RunResult run = testsupport::Run(argv, std::chrono::seconds(o.timeoutSeconds + 30), env);
    const std::string out = run.out;
    result.log = run.err + run.out;
    // The last line of the output names the video.
    std::string last;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) last = line;
    result.video = last;
    result.ok = run.exitCode == 0 && !last.empty() && fs::exists(result.video, ec);
    return result;
}

std::optional<VideoFrames> DecodeVideo(const fs::path& video, int samplesPerSecond) {
    const auto stream = testsupport::ProbeStream(video.string());
    VideoFrames decoded;
    if (stream.count("width")) decoded.width = std::atoi(stream.at("width").c_str());
    if (stream.count("height")) decoded.height = std::atoi(stream.at("height").c_str());
    int num = 0, den = 1;
    if (stream.count("r_frame_rate") && std::sscanf(stream.at("r_frame_rate").c_str(), "%d/%d", &num, &den) == 2 && den)
        decoded.frameRate = double(num) / den;
    if (decoded.width <= 0 || decoded.height <= 0 || decoded.frameRate <= 0) return std::nullopt;
    // One frame per position, as a viewer sees them.
    testsupport::DecodeOptions options;
    options.fps = samplesPerSecond > 0 ? samplesPerSecond : static_cast<int>(decoded.frameRate + 0.5);
    testsupport::DecodedVideo frames = testsupport::DecodeVideo(video.string(), decoded.width, decoded.height, options);
    if (frames.run.exitCode != 0 || frames.frames.empty()) return std::nullopt;
    decoded.frames = std::move(frames.frames);
    return decoded;
}

double ShareOfColour(const std::vector<std::uint8_t>& frame, std::uint32_t colour) {
    const int r = (colour >> 16) & 255, g = (colour >> 8) & 255, b = colour & 255;
    std::size_t near = 0, pixels = frame.size() / 3;
    for (std::size_t i = 0; i + 2 < frame.size(); i += 3)
        if (std::abs(frame[i] - r) <= 24 && std::abs(frame[i + 1] - g) <= 24 && std::abs(frame[i + 2] - b) <= 24)
            ++near;
    return pixels ? double(near) / pixels : 0;
}

double ShareOfBlack(const std::vector<std::uint8_t>& frame) { return ShareOfColour(frame, 0x000000); }

int FrameColour(const std::vector<std::uint8_t>& frame, const std::vector<std::uint32_t>& colours, double share) {
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (ShareOfColour(frame, colours[i]) >= share) return int(i);
    return -1;
}

ColourRuns ColourSequence(const VideoFrames& video, const std::vector<std::uint32_t>& colours, double share) {
    ColourRuns runs;
    std::vector<int> perFrame;
    for (const auto& frame : video.frames) perFrame.push_back(FrameColour(frame, colours, share));
    std::size_t first = 0, last = perFrame.size();
    while (first < perFrame.size() && perFrame[first] < 0) ++first;
    while (last > first && perFrame[last - 1] < 0) --last;
    runs.firstSlideFrame = first;
    runs.lastSlideFrame = last ? last - 1 : 0;
    for (std::size_t i = first; i < last; ++i) {
        if (perFrame[i] < 0) {
            ++runs.unmatchedBetween;
            if (ShareOfBlack(video.frames[i]) > 0.5) ++runs.blackBetween;
            continue;
        }
        if (runs.sequence.empty() || runs.sequence.back() != perFrame[i]) {
            runs.sequence.push_back(perFrame[i]);
            runs.lengths.push_back(0);
        }
        ++runs.lengths.back();
    }
    return runs;
}

std::optional<std::string> UnprivilegedUser() {
    const std::string name = "velmora-user";
    if (getpwnam(name.c_str())) return name;
    if (geteuid() != 0) return std::nullopt;
    if (!Run({"useradd", "--create-home", "--shell", "/bin/sh", name}, 60s)) return std::nullopt;
    return getpwnam(name.c_str()) ? std::optional<std::string>(name) : std::nullopt;
}

}   // namespace desktoptest
