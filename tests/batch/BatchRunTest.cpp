// velmora-batch as a build job runs it: real decks through the whole chain (private displays,
// offices, recorder, conversion), read back with ffprobe and ffmpeg; hangs cut off; nothing
// left behind; the image's entry script run with the Job's own arguments.

#include "support/ClickStepsDeck.h"
#include "support/FileContents.h"
#include "support/MediaReaders.h"
#include "support/Office.h"
#include "support/PrivateSound.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

fs::path BatchProgram() { return fs::path(std::getenv("VELMORA_BINARY_DIR")) / "bin" / "velmora-batch"; }
fs::path SourceFolder() { return std::getenv("VELMORA_SOURCE_DIR"); }

struct DeckLine {
    std::string input, output, outcome, warning;
    double duration = 0, seconds = 0;
    int slides = 0;
    long positions = 0, skipped = 0;
};

// The fields of one --json line (our own writer's layout: no nesting, strings escaped).
DeckLine ParseJsonLine(const std::string& line) {
    auto text = [&](const std::string& key) -> std::string {
        std::smatch m;
        if (!std::regex_search(line, m, std::regex("\"" + key + "\":\"((?:[^\"\\\\]|\\\\.)*)\""))) return {};
        return std::regex_replace(m[1].str(), std::regex("\\\\(.)"), "$1");
    };
    auto number = [&](const std::string& key) {
        std::smatch m;
        return std::regex_search(line, m, std::regex("\"" + key + "\":([0-9.]+)")) ? std::stod(m[1]) : -1.0;
    };
    return {text("input"),
            text("output"),
            text("outcome"),
            text("warning"),
            number("duration"),
            number("seconds"),
            int(number("slides")),
            long(number("positions")),
            long(number("positions_skipped"))};
}

std::vector<DeckLine> JsonLines(const std::string& out) {
    std::vector<DeckLine> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("{")) lines.push_back(ParseJsonLine(line));
    return lines;
}

// Whatever a run leaves behind: offices on its profiles, its temporary folders. Only this run's:
// other runs of velmora-batch on the machine have profiles in temporary folders of their own.
void ExpectNothingLeft(const fs::path& temp) {
    EXPECT_TRUE(testsupport::OfficeProcessesWith((temp / "velmora-batch-").string()).empty());
    for (const auto& entry : fs::directory_iterator(temp))
        EXPECT_FALSE(entry.path().filename().string().starts_with("velmora-batch-")) << entry.path();
}

// The real decks whose effects start on click, and their length at one second a slide: every
// slide of 45541_Footer has a transition of 1 s, its first and last a zoom of 0.5 s after it;
// each media deck's clip is started by a click and the slide waits for it to end.
struct OnClickDeck {
    const char* name;
    double seconds;
    const char* warning;
};
constexpr OnClickDeck kOnClickDecks[] = {
    {"45541_Footer.pptx", 12.0, ""},
    {"54332b.ppt", 1.0, ""},
    {"EmbeddedAudio.pptx", 4.1, ""},
    {"EmbeddedVideo.pptx", 4.0,
     "effects started by a click on a shape, buttons and hyperlinks do not fire in a recording (slide 1)"},
};

testsupport::RunResult RunBatch(const fs::path& temp, std::vector<std::string> arguments,
                                std::chrono::milliseconds timeout = 10min) {
    arguments.insert(arguments.begin(), BatchProgram().string());
    return testsupport::Run(arguments, timeout, {{"TMPDIR", temp.string()}});
}

}   // namespace

// Every deck of the real-world folder: a video that decodes cleanly and lasts as long as its
// show (one second a slide), or the warning the desktop program would have shown.
TEST(BatchRun, EveryRealDeckBecomesAVideoOrIsReportedWithItsWarning) {
    testsupport::TempDir temp, out;
    auto run = RunBatch(temp.Path(), {"--json", "--jobs", "4", "--format", "MP4", "--size", "320x240", "--fps", "10",
                                      "--default-interval", "1", "--timeout", "90", "--output", out.Path().string(),
                                      testsupport::RealDecks().string()});
    const auto lines = JsonLines(run.out);
    EXPECT_EQ(run.exitCode, 1) << run.err;   // some of them cannot be opened
    std::size_t decks = 0;
    for (const auto& entry : fs::directory_iterator(testsupport::RealDecks()))
        decks += entry.path().extension() != ".md";
    EXPECT_EQ(lines.size(), decks) << run.out;
    int videos = 0;
    for (const auto& deck : lines) {
        SCOPED_TRACE(deck.input);
        if (deck.outcome == "video") {
            ++videos;
            ASSERT_TRUE(fs::exists(deck.output));
            EXPECT_EQ(fs::path(deck.output).parent_path(), fs::canonical(out.Path()));
            EXPECT_EQ(fs::path(deck.output).stem(), fs::path(deck.input).stem());
            auto decoded = testsupport::Run({"ffmpeg", "-v", "error", "-i", deck.output, "-f", "null", "-"});
            EXPECT_EQ(decoded.exitCode, 0);
            EXPECT_EQ(decoded.err, "");
            EXPECT_EQ(testsupport::ProbeStream(deck.output)["codec_name"], "h264");
            ASSERT_GT(deck.slides, 0);
            // Click effects and transitions longer than the second lengthen their slides.
            const auto steps = std::find_if(std::begin(kOnClickDecks), std::end(kOnClickDecks),
                                            [&](const OnClickDeck& d) { return deck.input.ends_with(d.name); });
            EXPECT_NEAR(deck.duration, steps != std::end(kOnClickDecks) ? steps->seconds : deck.slides * 1.0, 1.0);
            EXPECT_EQ(deck.warning, steps != std::end(kOnClickDecks) ? steps->warning : "");
        } else {
            EXPECT_EQ(deck.outcome, "failed");
            EXPECT_FALSE(deck.warning.empty());
            EXPECT_TRUE(deck.output.empty());
        }
    }
    EXPECT_GE(videos, 10);
    for (const char* broken : {"Password_Protected-hello.ppt", "fuzzed-1.ppt", "fuzzed-2.pptx"}) {
        auto it =
            std::find_if(lines.begin(), lines.end(), [&](const DeckLine& d) { return d.input.ends_with(broken); });
        ASSERT_NE(it, lines.end()) << broken;
        EXPECT_EQ(it->outcome, "failed") << broken;
    }
    ExpectNothingLeft(temp.Path());
}

// The real decks with click effects, every N seconds: they end by themselves, and the recorder
// saw every slide (a chapter each).
TEST(BatchRun, RealDecksWithClickEffectsEndByThemselvesEveryNSeconds) {
    testsupport::TempDir temp, out;
    std::vector<std::string> arguments = {
        "--json",  "--jobs",     "2",         "--format", "MP4",      "--size",
        "320x240", "--fps",      "10",        "--mode",   "interval", "--interval",
        "1",       "--chapters", "--timeout", "30",       "--output", out.Path().string()};
    for (const OnClickDeck& deck : kOnClickDecks) arguments.push_back((testsupport::RealDecks() / deck.name).string());
    auto run = RunBatch(temp.Path(), arguments);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), std::size(kOnClickDecks)) << run.out;
    for (const auto& deck : lines) {
        SCOPED_TRACE(deck.input);
        const auto known = std::find_if(std::begin(kOnClickDecks), std::end(kOnClickDecks),
                                        [&](const OnClickDeck& d) { return deck.input.ends_with(d.name); });
        ASSERT_NE(known, std::end(kOnClickDecks));
        ASSERT_EQ(deck.outcome, "video") << deck.warning;
        EXPECT_NEAR(deck.duration, known->seconds, 1.0);
        EXPECT_EQ(deck.warning, known->warning);
        auto chapters = testsupport::Run(
            {"ffprobe", "-v", "error", "-show_entries", "chapter=start_time", "-of", "csv=p=0", deck.output});
        EXPECT_EQ(std::count(chapters.out.begin(), chapters.out.end(), '\n'), deck.slides) << chapters.out;
    }
    ExpectNothingLeft(temp.Path());
}

// A deck that waits for a click is ended after its time-out; the deck beside it still makes
// its video, and the run says that one failed.
TEST(BatchRun, AHangingDeckIsCutOffAndTheOthersGoOn) {
    testsupport::TempDir temp, decks, out;
    const fs::path waits = testsupport::BuildSolidDeck(decks.Path(), "waits.pptx", {0xC00000, 0x00C000});
    const fs::path timed = testsupport::BuildSolidDeck(decks.Path(), "timed.pptx", {0x0000C0, 0xC0C000}, 1.0);
    ASSERT_FALSE(waits.empty());
    ASSERT_FALSE(timed.empty());
    // The time-out leaves the timed deck time to end first even when both offices start slowly
    // (a loaded machine took more than 10 s for it).
    auto run = RunBatch(temp.Path(), {"--json", "--jobs", "2", "--format", "AVI", "--size", "320x240", "--fps", "10",
                                      "--default-interval", "0", "--timeout", "30", "--output", out.Path().string(),
                                      waits.string(), timed.string()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    // Each deck's line comes when it ends (both started together). Which one ends first depends
    // on how fast the two offices start beside each other, so the order is read off their times.
    auto line = [&](const char* name) {
        auto it = std::find_if(lines.begin(), lines.end(), [&](const DeckLine& d) { return d.input.ends_with(name); });
        return it == lines.end() ? DeckLine{} : *it;
    };
    EXPECT_LE(lines[0].seconds, lines[1].seconds + 0.5) << run.out;
    EXPECT_EQ(line("waits.pptx").outcome, "timed out");
    EXPECT_NE(line("waits.pptx").warning.find("longer than its length plus the time-out"), std::string::npos);
    EXPECT_LT(line("waits.pptx").seconds, 60);
    EXPECT_EQ(line("timed.pptx").outcome, "video") << line("timed.pptx").warning;
    EXPECT_TRUE(fs::exists(out / "timed.avi"));
    EXPECT_FALSE(fs::exists(out / "waits.avi"));
    // With --json the summary goes beside the progress lines, on the error output.
    EXPECT_NE(run.err.find("2 decks: 1 video, 1 failed"), std::string::npos) << run.err;
    ExpectNothingLeft(temp.Path());
}

// Chapters start where the video shows each slide's colour, and the notes ride along as a
// subtitle track at the same times.
TEST(BatchRun, ChaptersAndSpeakerNotesFollowTheSlides) {
    testsupport::TempDir temp, decks, out;
    const std::vector<std::uint32_t> colours{0xC00000, 0x00A000, 0x0000C0};
    const fs::path deck = testsupport::BuildSolidDeck(decks.Path(), "talk.pptx", colours, 2.0, false,
                                                      {"Welcome to the talk", "", "Thank you"});
    ASSERT_FALSE(deck.empty());
    auto run = RunBatch(temp.Path(), {"--json", "--format", "MP4", "--size", "320x240", "--fps", "10", "--chapters",
                                      "--subtitles", "--output", out.Path().string(), deck.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const fs::path video = out / "talk.mp4";

    auto chapters = testsupport::Run({"ffprobe", "-v", "error", "-show_entries",
                                      "chapter=start_time:chapter_tags=title", "-of", "csv=p=0", video.string()});
    std::vector<double> starts;
    std::istringstream lines(chapters.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.find(",Slide " + std::to_string(starts.size() + 1)), std::string::npos) << line;
        starts.push_back(std::stod(line));
    }
    ASSERT_EQ(starts.size(), colours.size()) << chapters.out;

    // Where each slide's colour first fills the picture, at one frame a tenth of a second.
    auto decoded = testsupport::Run({"ffmpeg", "-v", "error", "-i", video.string(), "-vf", "fps=10,scale=32:24", "-f",
                                     "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    const std::size_t frameBytes = 32 * 24 * 3;
    const std::size_t frames = decoded.out.size() / frameBytes;
    ASSERT_GT(frames, 0u);
    for (std::size_t slide = 0; slide < colours.size(); ++slide) {
        const int r = int(colours[slide] >> 16), g = int(colours[slide] >> 8 & 0xFF), b = int(colours[slide] & 0xFF);
        std::optional<std::size_t> first;
        for (std::size_t f = 0; f < frames && !first; ++f) {
            const auto* p =
                reinterpret_cast<const unsigned char*>(decoded.out.data() + f * frameBytes + (12 * 32 + 16) * 3);
            if (std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40) first = f;
        }
        ASSERT_TRUE(first) << "slide " << slide + 1 << " never seen";
        EXPECT_NEAR(starts[slide], *first / 10.0, 0.1 + 1e-6) << "slide " << slide + 1;
    }

    auto subtitles = testsupport::Run({"ffmpeg", "-v", "error", "-i", video.string(), "-map", "0:s", "-f", "srt", "-"});
    std::erase(subtitles.out, '\r');
    EXPECT_NE(subtitles.out.find("Welcome to the talk"), std::string::npos) << subtitles.out;
    EXPECT_NE(subtitles.out.find("Thank you"), std::string::npos) << subtitles.out;
    EXPECT_EQ(subtitles.out.find("\n3\n"), std::string::npos) << "a slide without notes gave an entry";
    ExpectNothingLeft(temp.Path());
}

namespace {

// The top-level boxes of an MP4 file, in their order.
std::vector<std::string> TopLevelBoxes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> boxes;
    for (unsigned char head[8]; in.read(reinterpret_cast<char*>(head), 8);) {
        std::uint64_t size = std::uint64_t(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
        boxes.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        if (size == 1) {   // a 64-bit size follows
            unsigned char large[8];
            if (!in.read(reinterpret_cast<char*>(large), 8)) break;
            size = 0;
            for (unsigned char b : large) size = size << 8 | b;
            in.seekg(std::streamoff(size) - 16, std::ios::cur);
        } else if (size >= 8) {
            in.seekg(std::streamoff(size) - 8, std::ios::cur);
        } else {
            break;   // 0: to the end of the file
        }
    }
    return boxes;
}

// The share of a PNG's pixels within 40 of the colour in each channel, read by ffmpeg.
double ShareOfColour(const fs::path& png, std::uint32_t colour) {
    auto decoded =
        testsupport::Run({"ffmpeg", "-v", "error", "-i", png.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (decoded.exitCode != 0 || decoded.out.empty()) return 0;
    const int r = int(colour >> 16), g = int(colour >> 8 & 0xFF), b = int(colour & 0xFF);
    std::size_t near = 0;
    for (std::size_t i = 0; i + 2 < decoded.out.size(); i += 3) {
        const auto* p = reinterpret_cast<const unsigned char*>(decoded.out.data() + i);
        near += std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
    }
    return double(near) / double(decoded.out.size() / 3);
}

}   // namespace

// MP4 for the web: H.264 with AAC sound, its index first, and a real browser plays it: headless
// Chromium plays it for 2 s (its own clock), and the page's screenshot then is the slide.
TEST(BatchRun, WebVideoPlaysInABrowser) {
    testsupport::TempDir temp, decks, out, browser;
    const std::uint32_t first = 0xC00000, second = 0x0000C0;
    const fs::path deck = testsupport::BuildSolidDeck(decks.Path(), "web.pptx", {first, second}, 3.0);
    ASSERT_FALSE(deck.empty());

    testsupport::PrivateSoundServer server;
    testsupport::PrivateAlsaConfig alsa(testsupport::PrivateAlsaConfig::PulsePcm(
        "!default", server.Socket().string(), testsupport::PrivateSoundServer::kMonitor, "Null sink"));
    const fs::path tone = temp / "tone.raw";
    ASSERT_EQ(testsupport::Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=60", "-ac",
                                "2", "-ar", "44100", "-f", "s16le", tone.string()})
                  .exitCode,
              0);
    server.Play(tone);
    auto run = RunBatch(temp.Path(), {"--json", "--format", "MP4", "--size", "320x240", "--fps", "10", "--sound", "0",
                                      "--output", out.Path().string(), deck.string()});
    server.StopPlaying();
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const fs::path video = out / "web.mp4";

    auto picture = testsupport::ProbeStream(video.string(), "v:0");
    EXPECT_EQ(picture["codec_name"], "h264");
    EXPECT_EQ(picture["profile"], "High");
    EXPECT_EQ(picture["pix_fmt"], "yuv420p");
    EXPECT_EQ(picture["r_frame_rate"], "10/1") << "players take the recording's rate";
    EXPECT_EQ(testsupport::ProbeStream(video.string(), "a:0")["codec_name"], "aac");
    const auto boxes = TopLevelBoxes(video);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov"),
               mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat) << "the index comes after the media";

    const fs::path shot = browser / "shot.png";
    fs::create_directory(browser / "profile");
    auto played = testsupport::Run({"/usr/bin/python3", (SourceFolder() / "tests/batch/PlayInBrowser.py").string(),
                                    video.string(), "2", "320", "240", shot.string(), (browser / "profile").string()},
                                   2min, {{"HOME", browser.Path().string()}});
    EXPECT_EQ(played.exitCode, 0) << played.out << played.err;
    ASSERT_TRUE(fs::exists(shot)) << played.err;
    EXPECT_GT(ShareOfColour(shot, first), 0.95)
        << "the browser does not show the first slide after 2 s: " << played.out;
    ExpectNothingLeft(temp.Path());
}

namespace {

// Each position of a video, decoded at its rate as a player shows it (a picture stored once is
// held over the positions until the next) and scaled to 32x24: the colour every pixel is nearest to (within 140 of
// it; black, a slide half drawn or anything else is -1), and whether the frame is that colour
// alone (within 40 in each channel) rather than part of a fade. A fade's frame counts as the
// slide it is nearer to: its middle is where one slide gives way to the next, well between two
// frames, where the few tens of milliseconds by which a loaded display answers a grab late
// cannot move it by a frame.
struct FrameColour {
    int nearest = -1;
    bool pure = false;
};
std::vector<FrameColour> FrameColours(const fs::path& video, int fps, const std::vector<std::uint32_t>& colours) {
    auto decoded =
        testsupport::Run({"ffmpeg", "-v", "error", "-i", video.string(), "-vf",
                          "fps=" + std::to_string(fps) + ",scale=32:24", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    std::vector<FrameColour> frames;
    if (decoded.exitCode != 0) return frames;
    const std::size_t frameBytes = 32 * 24 * 3;
    for (std::size_t at = 0; at + frameBytes <= decoded.out.size(); at += frameBytes) {
        int which = -2;   // -2: no pixel looked at yet
        bool pure = true;
        for (std::size_t i = at; i < at + frameBytes; i += 3) {
            const auto* p = reinterpret_cast<const unsigned char*>(decoded.out.data() + i);
            int nearest = -1;
            double distance = 140;
            bool close = false;
            for (std::size_t c = 0; c < colours.size(); ++c) {
                const int r = p[0] - int(colours[c] >> 16), g = p[1] - int(colours[c] >> 8 & 0xFF),
                          b = p[2] - int(colours[c] & 0xFF);
                const double d = std::sqrt(double(r * r + g * g + b * b));
                if (d >= distance) continue;
                distance = d;
                nearest = int(c);
                close = std::abs(r) < 40 && std::abs(g) < 40 && std::abs(b) < 40;
            }
            if (nearest < 0 || (which != -2 && nearest != which)) {
                which = -1;
                break;
            }
            which = nearest;
            pure = pure && close;
        }
        frames.push_back(which < 0 ? FrameColour{} : FrameColour{which, pure});
    }
    return frames;
}

}   // namespace

// A rendered deck (the default) is the real-time recording of it, frame by frame: the same
// number of positions, each slide starting and ending within one frame of where real time has
// it. The second and third slides fade in (about 1 s, played in real time: the render's video
// shows each fade over frames of its own); each slide's still rest was skipped: the render
// stored positions it did not wait for.
TEST(BatchRun, RenderedDeckMatchesItsRealTimeRecording) {
    testsupport::TempDir temp, decks, real, rendered;
    const std::vector<std::uint32_t> colours{0xC00000, 0x00A000, 0x0000C0};
    constexpr int kFps = 5;
    const fs::path deck = testsupport::BuildSolidDeck(decks.Path(), "fades.pptx", colours, 3.0, false, {}, true);
    ASSERT_FALSE(deck.empty());
    auto record = [&](const fs::path& out, std::vector<std::string> mode) {
        std::vector<std::string> arguments{"--json", "--format",           "MP4",      "--size",     "320x240",
                                           "--fps",  std::to_string(kFps), "--output", out.string(), deck.string()};
        arguments.insert(arguments.begin(), mode.begin(), mode.end());
        return RunBatch(temp.Path(), arguments);
    };
    const auto realTime = record(real.Path(), {"--real-time"});
    ASSERT_EQ(realTime.exitCode, 0) << realTime.out << realTime.err;
    const auto render = record(rendered.Path(), {});
    ASSERT_EQ(render.exitCode, 0) << render.out << render.err;

    const auto expected = FrameColours(real / "fades.mp4", kFps, colours);
    const auto frames = FrameColours(rendered / "fades.mp4", kFps, colours);
    ASSERT_FALSE(expected.empty());
    auto text = [](const std::vector<FrameColour>& kinds) {
        std::string line;
        for (const FrameColour& f : kinds) line += f.nearest < 0 ? '.' : char((f.pure ? '0' : 'a') + f.nearest);
        return line;
    };
    SCOPED_TRACE("real time " + text(expected) + "\nrendered  " + text(frames));
    // The real-time run's own end comes a pass or two after its last slide (the end screen,
    // until the poll sees it); the rendered one's at the last slide's end: within one frame.
    EXPECT_LE(std::abs(int(frames.size()) - int(expected.size())), 1);
    // Where each slide begins: its first frame nearer to its colour than to any other. (Under
    // load the office has been seen to show a frame or two of nothing at a slide change, in real
    // time as well: such frames are of no slide and move no boundary.)
    auto begins = [&](const std::vector<FrameColour>& video) {
        std::vector<std::ptrdiff_t> starts;
        auto from = video.begin();
        for (int c = 0; c < int(colours.size()); ++c) {
            from = std::find_if(from, video.end(), [c](const FrameColour& f) { return f.nearest == c; });
            starts.push_back(from - video.begin());
        }
        return starts;
    };
    const auto expectedStarts = begins(expected), starts = begins(frames);
    for (std::size_t c = 0; c < colours.size(); ++c) {
        SCOPED_TRACE("slide " + std::to_string(c + 1));
        ASSERT_LT(expectedStarts[c], std::ptrdiff_t(expected.size()));
        ASSERT_LT(starts[c], std::ptrdiff_t(frames.size()));
        EXPECT_LE(std::abs(starts[c] - expectedStarts[c]), 1);
        if (c == 0) continue;
        // The fade into the slide played: frames of both colours mixed, between the slide
        // before's last frame of its own colour alone and this slide's first.
        const auto start = frames.begin() + starts[c];
        const auto pure = [](const FrameColour& f) { return f.pure; };
        const auto nextAlone = std::find_if(start, frames.end(), pure);
        const auto lastAlone = std::find_if(std::make_reverse_iterator(start),
                                            std::make_reverse_iterator(frames.begin() + starts[c - 1]), pure);
        EXPECT_GE(nextAlone - lastAlone.base(), 2) << "the fade into the slide was not played";
    }
    // The waits were skipped: the render stored positions it did not wait for.
    const auto realLines = JsonLines(realTime.out), renderLines = JsonLines(render.out);
    ASSERT_EQ(realLines.size(), 1u);
    ASSERT_EQ(renderLines.size(), 1u);
    EXPECT_EQ(realLines[0].skipped, 0);
    EXPECT_EQ(renderLines[0].positions, long(frames.size()));
    // Each slide shows for 3 s, a fade's slide still for 1.5 s after it: at least 1 s a slide
    // needs no waiting.
    EXPECT_GE(renderLines[0].skipped, long(colours.size()) * 5) << render.out;
    ExpectNothingLeft(temp.Path());
}

// Frames that show the office's bare white page (most of the picture near white): what a grab
// in the middle of a repaint gives, a flash no viewer saw.
std::vector<int> WhitePageFrames(const fs::path& video, int fps) {
    auto decoded =
        testsupport::Run({"ffmpeg", "-v", "error", "-i", video.string(), "-vf",
                          "fps=" + std::to_string(fps) + ",scale=32:24", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    std::vector<int> white;
    const std::size_t frameBytes = 32 * 24 * 3;
    for (std::size_t at = 0; at + frameBytes <= decoded.out.size(); at += frameBytes) {
        int near = 0;
        for (std::size_t i = at; i < at + frameBytes; i += 3) {
            const auto* p = reinterpret_cast<const unsigned char*>(decoded.out.data() + i);
            near += p[0] > 0xE0 && p[1] > 0xE0 && p[2] > 0xE0;
        }
        if (near * 10 >= 32 * 24 * 9) white.push_back(int(at / frameBytes));
    }
    return white;
}

// Each fade's end and the recording's start have the office repaint its window (a window of its
// own for the fade goes away; the recorder takes the window's contents over): first its white
// background, its slide a moment later. The video never shows that white, at any frame of ten
// slides, and shows every slide.
TEST(BatchRun, FadesAndTheStartShowNoWhitePageBetweenTheSlides) {
    testsupport::TempDir temp, decks, out;
    const std::vector<std::uint32_t> colours{0xC00000, 0x00A000, 0x0000C0, 0xA0A000, 0x00A0A0,
                                             0xA000A0, 0x603000, 0x006030, 0x300060, 0x808080};
    constexpr int kFps = 30;
    const fs::path deck = testsupport::BuildSolidDeck(decks.Path(), "fades.pptx", colours, 2.0, false, {}, true);
    ASSERT_FALSE(deck.empty());
    const auto run = RunBatch(temp.Path(), {"--json", "--real-time", "--format", "AVI", "--size", "320x240", "--fps",
                                            std::to_string(kFps), "--output", out.Path().string(), deck.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const fs::path video = out / "fades.avi";
    std::string white;
    for (int frame : WhitePageFrames(video, kFps)) white += " " + std::to_string(frame);
    EXPECT_EQ(white, "") << "frames of the white page, at " << kFps << " fps";
    const auto frames = FrameColours(video, kFps, colours);
    ASSERT_GE(frames.size(), std::size_t(kFps * 19));
    auto from = frames.begin();
    for (int c = 0; c < int(colours.size()); ++c) {
        from = std::find_if(from, frames.end(), [c](const FrameColour& f) { return f.pure && f.nearest == c; });
        EXPECT_NE(from, frames.end()) << "slide " << c + 1 << " never shows";
    }
    ExpectNothingLeft(temp.Path());
}

// The deck's own sounds, mixed in by default: each slide's tone starts with the slide's first
// frame, once, or, where a click starts it, with the frame where that click's box appears, and
// the clip's beeps come with its flashes. Every frame is classified whole.
TEST(BatchRun, TheDecksOwnSoundsStartWithTheirSlidesOrClicksAndTheClipsBeepsWithItsFlashes) {
    using namespace testsupport;
    TempDir temp, decks, out;
    const fs::path deck = BuildSoundDeck(decks.Path(), "narrated.pptx", true);
    ASSERT_FALSE(deck.empty());
    constexpr int kFps = 25;
    auto run = RunBatch(temp.Path(), {"--json", "--format", "MP4", "--size", "640x480", "--fps", std::to_string(kFps),
                                      "--output", out.Path().string(), deck.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const SoundDeckRun seen = WatchSoundDeck(out / "narrated.mp4", kFps);
    ASSERT_TRUE(seen.problem.empty()) << seen.problem;
    for (std::size_t k = 0; k < seen.firstFrame.size(); ++k) ASSERT_TRUE(seen.firstFrame[k]) << "slide " << k + 1;
    ASSERT_TRUE(seen.boxShown);
    // The click comes halfway through its slide's time.
    EXPECT_NEAR(*seen.boxShown - *seen.firstFrame[kSoundDeckClickSlide - 1], kSoundDeckSlideSeconds / 2, 0.2);
    for (std::size_t k = 0; k < seen.toneStarts.size(); ++k) {
        ASSERT_EQ(seen.toneStarts[k].size(), 1u) << kSoundDeckPitches[k] << " Hz";
        const double shown = int(k) + 1 == kSoundDeckClickSlide ? *seen.boxShown : *seen.firstFrame[k];
        EXPECT_NEAR(seen.toneStarts[k][0], shown, 0.1) << kSoundDeckPitches[k] << " Hz, slide " << k + 1;
    }
    ASSERT_EQ(seen.flashes.size(), std::size(kSoundDeckFlashes));
    ASSERT_EQ(seen.beeps.size(), seen.flashes.size());
    // One frame, and the 5 ms in which a beep's start is found.
    for (std::size_t i = 0; i < seen.beeps.size(); ++i)
        EXPECT_NEAR(seen.beeps[i], seen.flashes[i], 1.0 / kFps + 0.005) << "flash " << i + 1;
    ExpectNothingLeft(temp.Path());
}

// A deck whose effects start on click, in both automatic modes: the bullets come by themselves
// at their moments, the box flies in after the wipe, every slide is left on time, and the show
// ends by itself at its length, which the run reports.
TEST(BatchRun, ClickEffectsPlayByThemselvesInBothAutomaticModes) {
    testsupport::TempDir temp, decks;
    const fs::path deck = testsupport::BuildClickStepsDeck(decks.Path(), "steps.pptx");
    ASSERT_FALSE(deck.empty());
    constexpr int kFps = 10;
    struct Mode {
        std::vector<std::string> arguments;
        double seconds;   // each slide's T
    };
    const Mode modes[] = {{{"--mode", "interval", "--interval", "4"}, 4.0},
                          {{"--mode", "timings", "--default-interval", "0"}, testsupport::kStepsOwnSeconds}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.arguments[1]);
        testsupport::TempDir out;
        std::vector<std::string> arguments = {
            "--json",    "--format", "AVI",      "--size",           "640x480", "--fps", std::to_string(kFps),
            "--timeout", "30",       "--output", out.Path().string()};
        arguments.insert(arguments.end(), mode.arguments.begin(), mode.arguments.end());
        arguments.push_back(deck.string());
        auto run = RunBatch(temp.Path(), arguments);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const auto lines = JsonLines(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_EQ(lines[0].slides, 3);
        EXPECT_TRUE(lines[0].warning.empty()) << lines[0].warning;
        EXPECT_NEAR(lines[0].duration, 3 * mode.seconds, 0.5);
        testsupport::DecodeOptions options;
        options.fps = kFps;
        const auto video =
            testsupport::DecodeVideo(lines[0].output, testsupport::kStepsWidth, testsupport::kStepsHeight, options);
        ASSERT_EQ(video.run.exitCode, 0) << video.run.err;
        std::string timeline;
        const auto problems = testsupport::CheckSteppedRecording(video, kFps, mode.seconds, &timeline);
        SCOPED_TRACE("one letter a frame: " + timeline);
        for (const auto& problem : problems) ADD_FAILURE() << problem;
    }
    ExpectNothingLeft(temp.Path());
}

// The image's entry script, as the Indexed Job runs it: index 1 of the list, the Job's own
// arguments, a shared output folder that already holds a video of that name.
TEST(BatchRun, EntryScriptConvertsTheDeckOfItsIndex) {
    testsupport::TempDir temp, volume;
    fs::create_directories(volume / "decks");
    fs::create_directories(volume / "out");
    const fs::path first = testsupport::BuildSolidDeck(volume / "decks", "first.pptx", {0xC00000}, 1.0);
    const fs::path second = testsupport::BuildSolidDeck(volume / "decks", "second.pptx", {0x00C000, 0x0000C0}, 1.0);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::ofstream(volume / "decks.txt") << "# decks of the week\ndecks/first.pptx\n\ndecks/second.pptx\n";
    std::ofstream(volume / "out/second.mp4") << "last week's";

    // The container's arguments from the Job manifest, so that the test follows it.
    const std::string yaml = testsupport::FileContents(SourceFolder() / "deploy/batch/velmora-batch-job.yaml");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(yaml, m, std::regex("args: \\[([^\\]]*)\\]")));
    std::vector<std::string> arguments{(SourceFolder() / "deploy/batch/entrypoint.sh").string()};
    const std::string list = m[1];
    const std::regex quoted("\"([^\"]*)\"");
    for (std::sregex_iterator it(list.begin(), list.end(), quoted), end; it != end; ++it) arguments.push_back((*it)[1]);
    ASSERT_GT(arguments.size(), 4u);

    auto run = testsupport::Run(arguments, 5min,
                                {{"JOB_COMPLETION_INDEX", "1"},
                                 {"VELMORA_DECK_LIST", (volume / "decks.txt").string()},
                                 {"VELMORA_OUTPUT", (volume / "out").string()},
                                 {"VELMORA_BATCH", BatchProgram().string()},
                                 {"TMPDIR", temp.Path().string()}});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(fs::exists(volume / "out/second1.mp4"));
    EXPECT_FALSE(fs::exists(volume / "out/first.mp4"));
    EXPECT_EQ(testsupport::FileContents(volume / "out/second.mp4"), "last week's");
    auto decoded =
        testsupport::Run({"ffmpeg", "-v", "error", "-i", (volume / "out/second1.mp4").string(), "-f", "null", "-"});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err;

    auto missing = testsupport::Run(arguments, 1min,
                                    {{"JOB_COMPLETION_INDEX", "2"},
                                     {"VELMORA_DECK_LIST", (volume / "decks.txt").string()},
                                     {"VELMORA_BATCH", BatchProgram().string()}});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("has no entry 2"), std::string::npos);
    ExpectNothingLeft(temp.Path());
}

// SWF carries no duration that ffprobe reads: the report gives the recording's own length.
TEST(BatchRun, TheReportedLengthIsTheRecordingsForEveryFormat) {
    testsupport::TempDir temp, decks, out;
    const fs::path deck = testsupport::BuildSolidDeck(decks.Path(), "flash.pptx", {0xC00000, 0x0000C0}, 1.0);
    ASSERT_FALSE(deck.empty());
    auto run = RunBatch(temp.Path(), {"--json", "--format", "SWF", "--size", "320x240", "--fps", "10", "--output",
                                      out.Path().string(), deck.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_EQ(lines[0].outcome, "video");
    EXPECT_NEAR(lines[0].duration, 2.0, 0.5) << run.out;
    // Each decoded picture is one of the recorder's positions (10 a second): the same length.
    auto frames =
        testsupport::Run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_frames", "-of", "default=nw=1:nk=1", lines[0].output});
    ASSERT_EQ(frames.exitCode, 0) << frames.err;
    EXPECT_NEAR(std::stod(frames.out) / 10.0, lines[0].duration, 0.15) << frames.out;
}

// Ended by a signal, the run ends its decks' jobs cleanly and exits as shells expect of a
// program that a signal ended: 130 after SIGINT, 143 after SIGTERM.
TEST(BatchRun, ASignalEndsTheJobsAndGivesTheShellsStatus) {
    // Ctrl-C reaches the terminal's whole process group; a job runner signals the process.
    const struct {
        int signal;
        bool group;
        int status;
    } cases[] = {{SIGINT, true, 130}, {SIGTERM, false, 143}};
    testsupport::TempDir decks;
    const fs::path waits = testsupport::BuildSolidDeck(decks.Path(), "waits.pptx", {0xC00000, 0x00C000});
    ASSERT_FALSE(waits.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        testsupport::TempDir temp, out;
        testsupport::ChildProcess batch(
            {BatchProgram().string(), "--format", "AVI", "--size", "320x240", "--fps", "10", "--default-interval", "0",
             "--output", out.Path().string(), waits.string(), waits.string()},
            {{"TMPDIR", temp.Path().string()}});
        ASSERT_TRUE(batch.Started()) << batch.StartError();
        // Signalled once its first deck is on its way (its progress line names the deck).
        bool started = false;
        while (auto line = batch.ReadLine(60s))
            if (line->find("waits.pptx") != std::string::npos && (started = true)) break;
        ASSERT_TRUE(started);
        std::this_thread::sleep_for(2s);
        ASSERT_EQ(::kill(c.group ? -batch.Pid() : batch.Pid(), c.signal), 0);
        while (batch.ReadLine(30s)) {}
        EXPECT_EQ(batch.Wait(30s), std::optional<int>(c.status));
        EXPECT_FALSE(fs::exists(out / "waits.avi"));
        ExpectNothingLeft(temp.Path());
    }
}
