/*
 * Builds the sound track of a deck's video from the media of its slides and what was recorded.
 * While the show runs, media are copied into a private folder and probed, and the moments of
 * slides and click steps are noted. MakeTrack then turns both into timed placements, moves clips
 * to where their picture began, and has ffmpeg mix the result. Failures are gathered as problem
 * texts, and the recorded track remains the fallback. The finished track lies in the private
 * folder, which the destructor removes, so it has to be used before the object goes.
 */
#include "DeckSoundMix.h"

#include "ClipAlignment.h"
#include "Ffmpeg.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorabatch {

namespace fs = std::filesystem;

namespace {

// Compares whole path components after links are resolved: /a/deck holds /a/deck/x.wav but not
// /a/deck2/x.wav, which a plain text prefix would let through.
bool LiesIn(const fs::path& folder, const fs::path& file) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec || base.empty()) return false;
    const fs::path real = fs::weakly_canonical(file, ec);
    if (ec) return false;
    auto [end, rest] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    return end == base.end();
}

// Copies `from` (a regular file, not reached through a link at its end; ours unless it lies in
// `trustedFolder`) to the new file `to`; empty or why not.
std::string CopyMedium(const fs::path& from, const fs::path& to, const fs::path& trustedFolder) {
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer. The checks below use
    // fstat on this descriptor, so they describe the very file that is read, even if the path is
    // replaced meanwhile.
    const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return std::strerror(errno);
    struct stat st {};
    std::string problem;
    if (fstat(in, &st) != 0) problem = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) problem = "not a regular file";
    else if (st.st_uid != getuid() && !LiesIn(trustedFolder, from)) problem = "it belongs to another user";
    int out = -1;
    if (problem.empty()) {
        // O_EXCL makes the open fail if the name already exists, so nothing is overwritten.
        out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) problem = std::strerror(errno);
    }
    char buffer[1 << 16];
    while (problem.empty()) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            problem = std::strerror(errno);
            break;
        }
        // A write may take fewer bytes than asked, so the loop goes on from what was written; an
        // interrupted write is simply tried again.
        for (ssize_t done = 0; done < n && problem.empty();) {
            const ssize_t w = write(out, buffer + done, std::size_t(n - done));
            if (w < 0 && errno != EINTR) problem = std::strerror(errno);
            if (w > 0) done += w;
        }
    }
    close(in);
    // Some file systems report a failed write only at close, so its result counts too. An
    // incomplete copy is then removed.
    if (out >= 0 && close(out) != 0 && problem.empty()) problem = std::strerror(errno);
    if (!problem.empty() && out >= 0) unlink(to.c_str());
    return problem;
}

struct Streams {
    bool sound = false;
    bool picture = false;
};

// What ffprobe finds in the file: a clip may have no sound; a sound may carry a cover picture.
Streams ProbeStreams(const fs::path& file) {
    auto ffprobe = platform::FindProgram("ffprobe", {platform::ProgramFolder()});
    if (!ffprobe) return {true, false};   // the mix will say what is wrong
    platform::ProcessLaunch launch;
    launch.program = *ffprobe;
    launch.arguments = {"-v",  "error",   "-show_entries", "stream=codec_type:stream_disposition=attached_pic",
                        "-of", "csv=p=0", file.string()};
    std::string output;
    auto exit = platform::RunProcess(launch, std::chrono::seconds(30), &output);
    Streams streams;
    // An unreadable file counts as having neither sound nor picture, so AddSlideMedia drops its
    // copy without a problem text.
    if (!exit || !exit->Succeeded()) return streams;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("audio")) streams.sound = true;
        // The second field is the attached_pic flag: "video,0" is a real clip, "video,1" a cover
        // picture that must not go through picture alignment.
        if (line.starts_with("video") && line.find(",1") == std::string::npos) streams.picture = true;
    }
    return streams;
}

// Fixed notation with six decimals, so a tiny value never reaches the filter graph with an
// exponent.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}   // namespace

// Walks the showings in order, each lasting until the next one of whatever slide. With slide 1 at
// 0 s, slide 2 at 5 s, slide 1 again at 9 s and an end of 12 s, a medium of slide 1 is placed
// twice, at 0 to 5 and at 9 to 12.
std::vector<SoundPlacement> PlaceSlideMedia(const std::map<int, std::vector<SoundPlacement>>& mediaBySlide,
                                            const std::vector<ShownMoment>& moments, double end) {
    std::vector<ShownMoment> shown, steps;
    for (const ShownMoment& moment : moments) (moment.step == 0 ? shown : steps).push_back(moment);
    // The showing a step belongs to: the latest of its slide that began at or before it, else
    // the first (a step told a little before its slide).
    auto showingOf = [&shown](const ShownMoment& step) {
        std::optional<std::size_t> first, latest;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].slide != step.slide) continue;
            if (!first) first = i;
            if (shown[i].seconds <= step.seconds) latest = i;
        }
        return latest ? latest : first;
    };
    std::vector<SoundPlacement> placed;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto media = mediaBySlide.find(shown[i].slide);
        if (media == mediaBySlide.end()) continue;
        const double start = shown[i].seconds;
        const double until = i + 1 < shown.size() ? shown[i + 1].seconds : end;
        for (SoundPlacement medium : media->second) {
            std::optional<double> from = start;
            if (medium.clickStep > 0) {
                auto step = std::find_if(steps.begin(), steps.end(), [&](const ShownMoment& m) {
                    return m.step == medium.clickStep && showingOf(m) == i;
                });
                // A step noted slightly before its slide is moved up to the slide's start: step
                // 4.9 with slide 5.0 gives 5.0.
                from = step != steps.end() ? std::optional(std::max(start, step->seconds)) : std::nullopt;
            }
            // Also drops a step noted after its showing ended, such as one at 6 s for a slide left
            // at 5 s.
            if (!from || until <= *from) continue;
            medium.start = *from;
            medium.end = until;
            placed.push_back(std::move(medium));
        }
    }
    return placed;
}

// Each input gets its own chain in the filter graph, ending in a label that amix collects. Input
// numbers follow the order of the "-i" options, so the recorded track, when there is one, is 0 and
// the placements come after it.
std::vector<std::string> MixArguments(const fs::path& recorded, const std::vector<SoundPlacement>& placements,
                                      double seconds, const TrackFormat& format, const fs::path& output) {
    std::vector<std::string> arguments;
    const std::string rate = std::to_string(format.sampleRate);
    const std::string shape =
        "aresample=" + rate + ",aformat=sample_fmts=fltp:channel_layouts=" + (format.channels == 1 ? "mono" : "stereo");
    std::string graph, mixed;
    int input = 0;
    if (!recorded.empty()) {
        arguments.insert(arguments.end(), {"-i", recorded.string()});
        graph += "[0:a:0]" + shape + "[r];";
        mixed += "[r]";
        ++input;
    }
    for (const SoundPlacement& p : placements) {
        // The option applies to the next "-i", so it has to come first. The endless loop is
        // bounded by atrim in the chain.
        if (p.loops) arguments.insert(arguments.end(), {"-stream_loop", "-1"});
        arguments.insert(arguments.end(), {"-i", p.file.string()});
        // The delay is counted in samples: a start of 1.5 s at 44100 Hz becomes 66150. Trimming
        // comes before the delay, so the duration measures the medium and not the silence ahead of
        // it.
        const long long delay = std::llround(std::max(0.0, p.start) * format.sampleRate);
        const std::string label = "[p" + std::to_string(input) + "]";
        graph += "[" + std::to_string(input) + ":a:0]" + shape + ",atrim=duration=" + Number(p.end - p.start) +
                 ",adelay=delays=" + std::to_string(delay) + "S:all=1" + label + ";";
        mixed += label;
        ++input;
    }
    // Padding before the final trim gives the exact length both ways: a short mix is filled with
    // silence, a long one cut.
    graph += mixed + "amix=inputs=" + std::to_string(std::max(1, input)) +
             ":duration=longest:normalize=0,apad=whole_dur=" + Number(seconds) + ",atrim=duration=" + Number(seconds) +
             "[mix]";
    arguments.insert(arguments.end(), {"-filter_complex", graph, "-map", "[mix]", "-map_metadata", "-1", "-bitexact",
                                       "-c:a", format.bits == 8 ? "pcm_u8" : "pcm_s16le", "-ar", rate, "-ac",
                                       std::to_string(format.channels), "-f", "wav", output.string()});
    return arguments;
}

// Without a folder the object stays usable: AddSlideMedia then adds nothing, and MakeTrack hands
// back the recorded track.
DeckSoundMix::DeckSoundMix(const fs::path& workFolder, const fs::path& deckFolder, TrackFormat format,
                           double pictureRate)
    : m_deckFolder(deckFolder), m_format(format), m_pictureRate(pictureRate) {
    std::string pattern = (workFolder / "deck-sound-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_folder = pattern;
    else
        m_problems.push_back("the deck's sounds are left out: no folder for them (" +
                             std::string(std::strerror(errno)) + ")");
}

DeckSoundMix::~DeckSoundMix() {
    std::error_code ec;
    if (!m_folder.empty()) fs::remove_all(m_folder, ec);
}

void DeckSoundMix::AddSlideMedia(int slide, const std::vector<SlideMedium>& media) {
    std::lock_guard lock(m_lock);
    if (m_folder.empty()) return;
    for (const SlideMedium& medium : media) {
        // The counter gives each copy its own name, even when two slides use the same medium.
        const fs::path copy =
            m_folder / ("medium-" + std::to_string(++m_copies) + fs::path(medium.path).extension().string());
        if (std::string problem = CopyMedium(medium.path, copy, m_deckFolder); !problem.empty()) {
            m_problems.push_back("a sound of slide " + std::to_string(slide) + " is left out: " + problem);
            continue;
        }
        const Streams streams = ProbeStreams(copy);
        if (!streams.sound) {
            std::error_code ec;
            fs::remove(copy, ec);
            continue;
        }
        // Start and end stay 0 here; PlaceSlideMedia fills them in for each showing.
        m_media[slide].push_back({0, 0, copy, medium.loops, streams.picture, medium.clickStep});
    }
}

void DeckSoundMix::SlideShown(int slide, double seconds) {
    std::lock_guard lock(m_lock);
    m_moments.push_back({slide, seconds});
}

void DeckSoundMix::ClickStepShown(int slide, int step, double seconds) {
    std::lock_guard lock(m_lock);
    m_moments.push_back({slide, seconds, step});
}

std::string DeckSoundMix::MakeTrack(const std::string& recorded, const std::string& rawCapture, double pictureSeconds) {
    std::lock_guard lock(m_lock);
    auto placements = PlaceSlideMedia(m_media, m_moments, pictureSeconds);
    if (placements.empty() || pictureSeconds <= 0) return recorded;
    // Only the start moves, while the end stays with the slide: a clip placed at 4 to 10 s with a
    // delay of 0.2 s starts at 4.2 and plays for 5.8 s. Capping at the end keeps that length from
    // going negative.
    for (SoundPlacement& p : placements)
        if (p.picture)
            p.start = std::min(p.end, p.start + ClipDelay(rawCapture, p.file, p.start, p.end, m_pictureRate,
                                                          m_folder / "pictures.gray"));
    const fs::path track = m_folder / "track.wav";
    std::string problem;
    if (!RunFfmpeg(MixArguments(recorded, placements, pictureSeconds, m_format, track), &problem)) {
        m_problems.push_back("the deck's sounds are left out: " + problem);
        std::error_code ec;
        fs::remove(track, ec);
        return recorded;
    }
    // The recorded file goes only after the mix that contains it succeeded; on failure it is still
    // there to be returned.
    if (!recorded.empty()) unlink(recorded.c_str());
    return track.string();
}

std::vector<std::string> DeckSoundMix::Problems() const {
    std::lock_guard lock(m_lock);
    return m_problems;
}

}   // namespace velmorabatch
