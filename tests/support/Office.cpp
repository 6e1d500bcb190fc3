#include "support/Office.h"

#include "support/MediaReaders.h"
#include "support/Process.h"
#include "support/Wait.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

std::string ColourText(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
    return text;
}

// A process may end while its files are read: plain reads, no stream (it would throw).
std::string ReadProcFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(n));
    close(fd);
    return text;
}

std::string CommandName(pid_t pid) {
    std::string comm = ReadProcFile("/proc/" + std::to_string(pid) + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

pid_t ParentOf(pid_t pid) {
    const std::string text = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return 0;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

std::vector<pid_t> AllProcesses() {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            pids.push_back(pid_t(std::stol(name)));
    }
    return pids;
}

}   // namespace

void WriteColourDeck(const fs::path& path, const std::vector<std::uint32_t>& colours,
                     std::optional<double> advanceSeconds, bool wide, const std::vector<std::string>& notes,
                     bool fades) {
    std::ostringstream xml;
    xml << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:smil="urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:styles/>
 <office:automatic-styles>
  <style:page-layout style:name="pmVelmora"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width=")"
        << (wide ? "33.867" : "25.4")
        << R"(cm" fo:page-height="19.05cm" style:print-orientation="landscape"/></style:page-layout>
)";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        xml << "  <style:style style:name=\"dp" << i
            << "\" style:family=\"drawing-page\"><style:drawing-page-properties"
            << " draw:background-size=\"full\" draw:fill=\"solid\" draw:fill-color=\"" << ColourText(colours[i])
            << "\"";
        if (advanceSeconds) {
            const int whole = static_cast<int>(*advanceSeconds);
            const double fraction = *advanceSeconds - whole;
            char duration[64];
            std::snprintf(duration, sizeof duration, "PT00H%02dM%02d.%03dS", whole / 60, whole % 60,
                          static_cast<int>(fraction * 1000));
            xml << " presentation:transition-type=\"automatic\" presentation:duration=\"" << duration << "\"";
        }
        if (fades && i > 0)
            xml << " smil:type=\"fade\" smil:subtype=\"crossfade\" presentation:transition-speed=\"fast\"";
        xml << "/></style:style>\n";
    }
    xml << R"( </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="pmVelmora"/></office:master-styles>
 <office:body><office:presentation>
)";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        xml << "  <draw:page draw:name=\"page" << i + 1 << "\" draw:style-name=\"dp" << i
            << "\" draw:master-page-name=\"Default\">";
        if (i < notes.size() && !notes[i].empty())
            xml << "<presentation:notes><draw:frame presentation:class=\"notes\" svg:x=\"2cm\" svg:y=\"14cm\" "
                   "svg:width=\"17cm\" svg:height=\"10cm\"><draw:text-box><text:p>"
                << notes[i] << "</text:p></draw:text-box></draw:frame></presentation:notes>";
        xml << "</draw:page>\n";
    }
    xml << " </office:presentation></office:body>\n</office:document>\n";
    std::ofstream out(path);
    out << xml.str();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<fs::path> ConvertDecks(const std::vector<fs::path>& inputs, const std::string& format,
                                   const fs::path& outDir, const fs::path& profile) {
    std::vector<std::string> args = {"soffice",       "-env:UserInstallation=file://" + profile.string(),
                                     "--headless",    "--norestore",
                                     "--nologo",      "--nodefault",
                                     "--nolockcheck", "--convert-to",
                                     format,          "--outdir",
                                     outDir.string()};
    for (const auto& input : inputs) args.push_back(input.string());
    const RunResult run = Run(args, std::chrono::minutes(5));
    if (run.exitCode != 0) throw std::runtime_error("the conversion to " + format + " failed: " + run.err);
    std::vector<fs::path> outputs;
    for (const auto& input : inputs) {
        fs::path output = outDir / input.filename().replace_extension("." + format);
        if (!fs::exists(output)) throw std::runtime_error("no " + output.string() + ": " + run.err);
        outputs.push_back(output);
    }
    return outputs;
}

fs::path InFormatOf(const fs::path& source, const fs::path& target) {
    std::string extension = target.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if ("." + extension == source.extension().string()) return source;
    const fs::path folder = source.parent_path();
    try {
        return ConvertDecks({source}, extension, folder, folder / "deck-builder-profile").front();
    } catch (const std::exception&) {
        return {};
    }
}

fs::path BuildSolidDeck(const fs::path& folder, const std::string& fileName, const std::vector<std::uint32_t>& colours,
                        std::optional<double> advanceSeconds, bool wide, const std::vector<std::string>& notes,
                        bool fades) {
    const fs::path target = folder / fileName;
    const fs::path source = folder / (target.stem().string() + ".fodp");
    try {
        WriteColourDeck(source, colours, advanceSeconds, wide, notes, fades);
    } catch (const std::exception&) {
        return {};
    }
    return InFormatOf(source, target);
}

fs::path BuildMediaDeck(const fs::path& folder, const std::string& fileName, MediaKind kind) {
    const fs::path target = folder / fileName;
    const std::string stem = target.stem().string();
    const bool video = kind == MediaKind::Video;
    const fs::path media = folder / (stem + (video ? ".mp4" : ".wav"));
    std::vector<std::string> make = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    if (video) {
        // One solid colour after the other, each kMediaDeckColourSeconds long, round after round:
        // the clip lasts longer than a test waits and records.
        const std::size_t n = std::size(kMediaDeckColours) * kMediaDeckRounds;
        std::string inputs;
        for (std::size_t i = 0; i < n; ++i) {
            char colour[16];
            std::snprintf(colour, sizeof colour, "0x%06X",
                          unsigned(kMediaDeckColours[i % std::size(kMediaDeckColours)]));
            make.insert(make.end(), {"-f", "lavfi", "-i",
                                     std::string("color=c=") + colour +
                                         ":size=320x240:rate=25:duration=" + std::to_string(kMediaDeckColourSeconds)});
            inputs += "[" + std::to_string(i) + ":v]";
        }
        make.insert(make.end(), {"-filter_complex", inputs + "concat=n=" + std::to_string(n) + ":v=1:a=0", "-c:v",
                                 "libx264", "-pix_fmt", "yuv420p", media.string()});
    } else {
        make.insert(make.end(),
                    {"-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-c:a", "pcm_s16le", media.string()});
    }
    if (Run(make, std::chrono::minutes(1)).exitCode != 0) return {};
    // The package with the media inside is written by a small script: the office keeps media
    // that sits in the package, and leaves out media that is only linked.
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    const fs::path builder = fs::path(source ? source : ".") / "tests" / "support" / "BuildMediaDeck.py";
    const fs::path package = folder / (stem + ".odp");
    if (Run({"/usr/bin/python3", builder.string(), media.string(), video ? "video/mp4" : "audio/x-wav",
             package.string()},
            std::chrono::minutes(1))
            .exitCode != 0)
        return {};
    return InFormatOf(package, target);
}

fs::path BuildSoundDeck(const fs::path& folder, const std::string& fileName, bool clickStartedTone) {
    const fs::path target = folder / fileName;
    const std::string stem = target.stem().string();
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    std::vector<std::string> build = {
        "/usr/bin/python3", (fs::path(source ? source : ".") / "tests" / "support" / "BuildMediaDeck.py").string()};
    if (clickStartedTone) build.insert(build.end(), {"--click-started", std::to_string(kSoundDeckClickSlide)});
    build.insert(build.end(),
                 {"--advance", std::to_string(kSoundDeckSlideSeconds), (folder / (stem + ".odp")).string()});
    auto colour = [](std::uint32_t rgb) {
        char text[16];
        std::snprintf(text, sizeof text, "#%06x", unsigned(rgb));
        return std::string(text);
    };
    for (std::size_t i = 0; i < std::size(kSoundDeckPitches); ++i) {
        const fs::path tone = folder / (stem + "-tone" + std::to_string(i + 1) + ".wav");
        if (Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                 "sine=frequency=" + std::to_string(kSoundDeckPitches[i]) +
                     ":duration=" + std::to_string(kSoundDeckToneSeconds),
                 "-c:a", "pcm_s16le", tone.string()},
                std::chrono::minutes(1))
                .exitCode != 0)
            return {};
        build.insert(build.end(), {tone.string(), "audio/x-wav", colour(kSoundDeckColours[i])});
    }
    // The flashes and the beeps from the same list of moments.
    std::string when;
    for (double at : kSoundDeckFlashes)
        when += (when.empty() ? "" : "+") + std::string("between(t,") + std::to_string(at) + "," +
                std::to_string(at + kSoundDeckFlashSeconds - 0.001) + ")";
    const fs::path clip = folder / (stem + "-clip.mp4");
    const std::string seconds = std::to_string(kSoundDeckSlideSeconds);
    if (Run({"ffmpeg",
             "-nostdin",
             "-v",
             "error",
             "-y",
             "-f",
             "lavfi",
             "-i",
             "color=c=black:size=320x240:rate=25:duration=" + seconds + ",drawbox=c=white:t=fill:enable='" + when + "'",
             "-f",
             "lavfi",
             "-i",
             "aevalsrc='0.5*sin(2*PI*" + std::to_string(kSoundDeckBeepPitch) + "*t)*(" + when +
                 ")':s=44100:d=" + seconds,
             "-c:v",
             "libx264",
             "-pix_fmt",
             "yuv420p",
             "-c:a",
             "aac",
             "-shortest",
             clip.string()},
            std::chrono::minutes(1))
            .exitCode != 0)
        return {};
    build.insert(build.end(), {clip.string(), "video/mp4", colour(kSoundDeckColours[std::size(kSoundDeckPitches)])});
    if (Run(build, std::chrono::minutes(1)).exitCode != 0) return {};
    return InFormatOf(folder / (stem + ".odp"), target);
}

SoundDeckRun WatchSoundDeck(const fs::path& video, int fps) {
    SoundDeckRun seen;
    constexpr int kWidth = 64, kHeight = 48;
    const DecodedVideo frames = DecodeVideo(video.string(), kWidth, kHeight, {"rgb24", fps, true});
    if (frames.run.exitCode != 0 || frames.frames.empty()) return seen.problem = "no frames: " + frames.run.err, seen;
    constexpr std::size_t kSlides = std::size(kSoundDeckColours);
    seen.firstFrame.resize(kSlides);
    auto near = [](const std::uint8_t* p, std::uint32_t c) {
        return std::abs(p[0] - int(c >> 16)) < 40 && std::abs(p[1] - int(c >> 8 & 0xFF)) < 40 &&
               std::abs(p[2] - int(c & 0xFF)) < 40;
    };
    // The office may draw the clip's box white for a frame or two before the clip plays: a
    // flash counts once the clip's own black has shown.
    bool white = false, clipPlays = false;
    for (std::size_t f = 0; f < frames.frames.size(); ++f) {
        std::array<int, kSlides> nearSlide{};
        int whites = 0, darks = 0, box = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* p = frames.Pixel(f, x, y);
                for (std::size_t k = 0; k < kSlides; ++k) nearSlide[k] += near(p, kSoundDeckColours[k]);
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++whites;
                darks += p[0] < 40 && p[1] < 40 && p[2] < 40;
                box += near(p, kSoundDeckBoxColour);
            }
        const auto shown = std::max_element(nearSlide.begin(), nearSlide.end());
        if (*shown < kWidth * kHeight / 3) continue;
        const std::size_t slide = std::size_t(shown - nearSlide.begin());
        if (!seen.firstFrame[slide]) seen.firstFrame[slide] = double(f) / fps;
        if (!seen.boxShown && slide + 1 == kSoundDeckClickSlide && box > kWidth * kHeight / 50)
            seen.boxShown = double(f) / fps;
        const bool flash = slide == kSlides - 1 && clipPlays && whites > kWidth * kHeight / 10;
        if (slide == kSlides - 1 && darks > kWidth * kHeight / 10 && whites < kWidth * kHeight / 20) clipPlays = true;
        if (flash && !white) seen.flashes.push_back(double(f) / fps);
        white = flash;
    }
    seen.sound = DecodeMonoSound(video.string(), 8000);
    if (seen.sound.empty()) return seen.problem = "no sound", seen;
    for (double pitch : kSoundDeckPitches) seen.toneStarts.push_back(ToneStarts(seen.sound, 8000, pitch, 0.05));
    seen.beeps = ToneStarts(seen.sound, 8000, kSoundDeckBeepPitch, 0.2);
    return seen;
}

UserOffice::UserOffice(const fs::path& profileFolder) : m_profile(profileFolder) {
    static int counter = 0;
    const std::string pipe = "velmora_test_user_office_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    m_launcher = StartServer({"soffice", "-env:UserInstallation=file://" + profileFolder.string(), "--headless",
                              "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
                              "--accept=pipe,name=" + pipe + ";urp;"});
    if (m_launcher <= 0) {
        m_launcher = 0;
        return;
    }
    // A fresh profile makes the office restart itself once; the one that listens is the one.
    m_pipeFile = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + pipe;
    WaitFor([&] { return fs::exists(m_pipeFile); }, std::chrono::minutes(3));
    for (pid_t pid : OfficeProcessesWith(pipe))
        if (CommandName(pid) == "soffice.bin") m_office = pid;
}

std::vector<pid_t> UserOffice::All() const { return OfficeProcessesWith(m_profile.string()); }

void UserOffice::Stop() {
    if (m_office > 0) {
        kill(m_office, SIGTERM);
        if (!WaitFor([&] { return !ProcessRuns(m_office); }, std::chrono::seconds(20))) kill(m_office, SIGKILL);
    }
    // What else runs on its profile (a restarted engine) goes too.
    for (pid_t pid : All())
        if (pid != m_launcher) kill(pid, SIGKILL);
    if (m_launcher > 0 &&
        !WaitFor([&] { return waitpid(m_launcher, nullptr, WNOHANG) == m_launcher; }, std::chrono::seconds(20))) {
        kill(m_launcher, SIGKILL);
        waitpid(m_launcher, nullptr, 0);
    }
    WaitFor([&] { return All().empty(); }, std::chrono::seconds(20));
    std::error_code ec;
    if (!m_pipeFile.empty()) fs::remove(m_pipeFile, ec);
    m_office = m_launcher = 0;
}

std::vector<pid_t> OfficeProcessesWith(const std::string& needle) {
    std::vector<pid_t> found;
    for (pid_t pid : AllProcesses()) {
        const std::string comm = CommandName(pid);
        if (comm != "soffice.bin" && comm != "oosplash") continue;
        if (ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline").find(needle) != std::string::npos &&
            ProcessRuns(pid))
            found.push_back(pid);
    }
    return found;
}

std::vector<pid_t> OfficeProcessesOfThisTest() {
    std::vector<pid_t> found;
    const pid_t self = getpid();
    for (pid_t candidate : AllProcesses()) {
        if (CommandName(candidate) != "soffice.bin" || !ProcessRuns(candidate)) continue;
        pid_t pid = candidate;
        for (int depth = 0; depth < 8 && pid > 1; ++depth) {
            pid = ParentOf(pid);
            if (pid == self) {
                found.push_back(candidate);
                break;
            }
        }
    }
    return found;
}

fs::path RealDecks() {
    if (const char* folder = std::getenv("VELMORA_TEST_DECKS")) return folder;
    if (const char* source = std::getenv("VELMORA_SOURCE_DIR")) {
        fs::path candidate = fs::path(source).parent_path() / "shared/testdata/decks";
        if (fs::is_directory(candidate)) return candidate;
    }
    return "/work/shared/testdata/decks";
}

}   // namespace testsupport
