#pragma once
// Velmora as a user meets it: installed with `cmake --install` into a prefix of the test's own,
// its settings preset in a registry file of the test's own, its wizard walked by keys
// (tools/walk-wizard.sh, xdotool) on a display, and the video it made decoded by ffmpeg.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace desktoptest {

// `cmake --install` of the build under test into prefix; the installed program's path
// (prefix/bin/velmora), empty on failure.
std::filesystem::path InstallInto(const std::filesystem::path& prefix, std::string* log = nullptr);

struct RecordingSettings {
    int captureMode = 2;   // 1 the deck's timings, 2 every interval seconds, 3 by hand
    int intervalSeconds = 2;
    int width = 640, height = 480;
    int frameRate = 10;
    std::string format = "AVI";   // "OutputFormat"
    int resolution = 6;           // the size list's entry: 6 "Custom..." (width x height); for
                                  // 3G2 and 3GP the mobile list, where 1 is 176x144
    bool sound = false;           // on the default sound device, 44.1 kHz stereo 16-bit
    bool recordAutomatically = true;
};
// Writes the settings the wizard presets its pages from into the registry file, plus
// "Start recording automatically" and no player opened at the end.
void PresetSettings(const std::filesystem::path& registry, const RecordingSettings& settings);

struct WalkOptions {
    std::filesystem::path program;
    std::filesystem::path deck;
    std::filesystem::path registry;
    std::filesystem::path shots{};                                    // screenshots, when set
    std::vector<std::pair<std::string, std::string>> environment{};   // added for the program
    std::vector<std::string> unsetEnvironment{};
    std::optional<std::string> user{};   // run as this user
    // Whether the size is preset as "Custom...", told to the walk: it then reads nothing of the
    // settings store before the program has started.
    std::optional<bool> customSize{};
    bool sendKeys = false;   // keys sent to the windows, not typed (a display without a seat)
    int timeoutSeconds = 240;
};
struct WalkResult {
    bool ok = false;
    std::filesystem::path video;
    std::string log;   // the walk's and the program's output
};
WalkResult WalkWizard(const WalkOptions& options);

struct VideoFrames {
    int width = 0, height = 0;
    double frameRate = 0;
    std::vector<std::vector<std::uint8_t>> frames;   // RGB24, whole frames in order
};
// The video's frames as a viewer sees them, decoded by ffmpeg: one per frame position, or
// samplesPerSecond whole frames a second of it.
std::optional<VideoFrames> DecodeVideo(const std::filesystem::path& video, int samplesPerSecond = 0);

// Share of the frame's pixels within a small tolerance of colour (0xRRGGBB).
double ShareOfColour(const std::vector<std::uint8_t>& frame, std::uint32_t colour);
// Share of the frame's pixels that are (near) black.
double ShareOfBlack(const std::vector<std::uint8_t>& frame);

// Which of the colours fills the frame (at least that share of its pixels: 97 % is edge to edge);
// -1 if none.
int FrameColour(const std::vector<std::uint8_t>& frame, const std::vector<std::uint32_t>& colours, double share = 0.97);

// What the frames show: the colours in order (each run of equal frames once, with its length in
// frames), and the frames between the first and the last slide's frame that show none of them.
// Before the first slide the show is still coming up; after the last one it shows its black end
// screen until the recording stops: neither counts.
struct ColourRuns {
    std::vector<int> sequence;
    std::vector<std::size_t> lengths;   // frames of each run in sequence
    std::size_t unmatchedBetween = 0;
    std::size_t blackBetween = 0;
    std::size_t firstSlideFrame = 0, lastSlideFrame = 0;
};
ColourRuns ColourSequence(const VideoFrames& video, const std::vector<std::uint32_t>& colours, double share = 0.97);

// A user without rights to the install prefix; created when missing. Its name.
std::optional<std::string> UnprivilegedUser();

}   // namespace desktoptest
