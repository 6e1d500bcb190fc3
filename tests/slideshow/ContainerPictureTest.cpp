// What a recording made in the container shows: at every video size, a deck's slide fills the
// area its aspect ratio gives inside the video (letterboxed or pillarboxed, centred), the bars are
// black, and nothing else is in any frame.

#include "ContainerShowFixture.h"

#include "platform/debug/DebugOutput.h"
#include "recorder/Recorder.h"
#include "common/RecordingState.h"
#include "resources/Resources.h"
#include "settings/RegSettings.h"
#include "slideshow/ContainerToolBar.h"
#include "support/MediaReaders.h"

#include <QElapsedTimer>
#include "common/ContainerGlobals.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

using namespace slideshowtest;
namespace fs = std::filesystem;

constexpr std::uint32_t kSlide = 0x2080E0;   // far from black in every channel that counts

struct PictureCase {
    int width;
    int height;
    bool wideDeck;   // 16:9, otherwise 4:3
};

std::string Name(const ::testing::TestParamInfo<PictureCase>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
           (info.param.wideDeck ? "_Deck16by9" : "_Deck4by3");
}

// Where the slide should be: the largest rectangle of the deck's aspect ratio inside the video,
// centred.
struct Area {
    int left, top, width, height;
    bool Contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
    // Pixels at most `band` away from an edge where the slide meets a bar, on either side. An
    // edge of the area that is the video's own edge excuses nothing: the slide must reach it.
    bool NearEdge(int x, int y, int band, int videoWidth, int videoHeight) const {
        const bool inRows = y >= top - band && y < top + height + band;
        const bool inColumns = x >= left - band && x < left + width + band;
        const bool nearLeft = left > 0 && inRows && std::abs(x - left) <= band;
        const bool nearRight = left + width < videoWidth && inRows && std::abs(x - (left + width)) <= band;
        const bool nearTop = top > 0 && inColumns && std::abs(y - top) <= band;
        const bool nearBottom = top + height < videoHeight && inColumns && std::abs(y - (top + height)) <= band;
        return nearLeft || nearRight || nearTop || nearBottom;
    }
};

// The outermost rows and columns of a frame, which must show the slide or its bars exactly.
constexpr int kBorder = 4;

Area SlideArea(int width, int height, bool wide) {
    const int num = wide ? 16 : 4, den = wide ? 9 : 3;
    if (std::int64_t(width) * den > std::int64_t(height) * num) {   // wider than the deck: pillarbox
        const int w = int((std::int64_t(height) * num + den / 2) / den);
        return {(width - w) / 2, 0, w, height};
    }
    const int h = int((std::int64_t(width) * den + num / 2) / num);
    return {0, (height - h) / 2, width, h};
}

enum class Seen { Slide, Black, Other };

Seen Classify(const std::uint8_t* rgb) {
    auto near = [](int a, int e) { return std::abs(a - e) <= 48; };
    if (near(rgb[0], (kSlide >> 16) & 0xFF) && near(rgb[1], (kSlide >> 8) & 0xFF) && near(rgb[2], kSlide & 0xFF))
        return Seen::Slide;
    if (rgb[0] <= 40 && rgb[1] <= 40 && rgb[2] <= 40) return Seen::Black;
    return Seen::Other;
}

// Empty when the frame shows what it should; otherwise what is wrong.
std::string CheckFrame(const std::vector<std::uint8_t>& frame, int width, int height, const Area& area) {
    // Encoding blurs a few pixels where the slide meets a bar, and the office may round the
    // slide's size there by a pixel or two; everywhere else every pixel is right, the video's
    // own edges included.
    const int kEdgeBand = 3 + std::max(width, height) / 400;
    std::int64_t wrong = 0, wrongAwayFromEdge = 0, wrongOnBorder = 0, slidePixels = 0, other = 0;
    std::int64_t slideLeft = width, slideRight = -1, slideTop = height, slideBottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Seen seen = Classify(&frame[(std::size_t(y) * width + x) * 3]);
            if (seen == Seen::Other) ++other;
            if (seen == Seen::Slide) {
                ++slidePixels;
                slideLeft = std::min<std::int64_t>(slideLeft, x);
                slideRight = std::max<std::int64_t>(slideRight, x);
                slideTop = std::min<std::int64_t>(slideTop, y);
                slideBottom = std::max<std::int64_t>(slideBottom, y);
            }
            const Seen expected = area.Contains(x, y) ? Seen::Slide : Seen::Black;
            if (seen != expected) {
                ++wrong;
                const bool excused = area.NearEdge(x, y, kEdgeBand, width, height);
                if (!excused) ++wrongAwayFromEdge;
                const bool border = x < kBorder || y < kBorder || x >= width - kBorder || y >= height - kBorder;
                if (border && !excused) ++wrongOnBorder;
            }
        }
    }
    const std::int64_t total = std::int64_t(width) * height;
    std::ostringstream why;
    if (wrong * 50 > total || wrongAwayFromEdge > total / 1000 || wrongOnBorder > 0) {
        why << wrong << " of " << total << " pixels wrong (" << wrongAwayFromEdge << " away from the slide's edge, "
            << wrongOnBorder << " in the outermost " << kBorder << " rows and columns, " << other
            << " neither slide nor black); slide seen in " << slidePixels << " pixels, x " << slideLeft << ".."
            << slideRight << ", y " << slideTop << ".." << slideBottom << "; expected x " << area.left << ".."
            << area.left + area.width - 1 << ", y " << area.top << ".." << area.top + area.height - 1;
    }
    return why.str();
}

// One colour all over that is neither the slide's nor black: the office's blank window.
bool Blank(const std::vector<std::uint8_t>& frame) {
    for (std::size_t at = 0; at + 3 <= frame.size(); at += 3)
        if (std::abs(frame[at] - frame[0]) > 8 || std::abs(frame[at + 1] - frame[1]) > 8 ||
            std::abs(frame[at + 2] - frame[2]) > 8)
            return false;
    return Classify(frame.data()) == Seen::Other;
}

class ContainerPictureTest : public ContainerShowTest, public ::testing::WithParamInterface<PictureCase> {
public:
    static void SetUpTestSuite() {
        ContainerShowTest::SetUpTestSuite();
        s_standard = BuildSolidDeck(s_decks->Path(), "standard.pptx", {kSlide});
        s_wide = BuildSolidDeck(s_decks->Path(), "wide.pptx", {kSlide}, std::nullopt, true);
    }

protected:
    static fs::path s_standard, s_wide;
};

fs::path ContainerPictureTest::s_standard, ContainerPictureTest::s_wide;

TEST_P(ContainerPictureTest, SlideFillsItsAreaOfTheVideoAndTheBarsAreBlack) {
    const PictureCase c = GetParam();
    ASSERT_FALSE(s_standard.empty() || s_wide.empty()) << "could not build the test decks";
    // Manual advance: the one slide stays on screen while it is recorded. Play once the office
    // has drawn it: what is measured here is where the show lands in the video.
    auto dialog = Make(c.wideDeck ? s_wide : s_standard, 3, c.width, c.height, false);
    platform::DebugCapture debug;
    QElapsedTimer recording;
    auto slideDrawn = [&] {
        platform::RECT r;
        std::uint32_t rgb = 0;
        return Settled(*dialog) && GetCaptureRect(dialog->Handle(), r) &&
               x.ScreenPixel(r.left + r.Width() / 2, r.top + r.Height() / 2, rgb) && NearColour(rgb, kSlide);
    };
    auto script = ScriptFor(*dialog);
    script
        ->Then("slide drawn", slideDrawn,
               [&] {
                   EXPECT_EQ(dialog->m_nVideoWidth, c.width);
                   EXPECT_EQ(dialog->m_nVideoHeight, c.height);
                   dialog->ToolBar()->ClickButton(resources::ID_BTN_PLAY);
               })
        .Then(
            "recording", [&] { return g_recording.RecordingActive.load(); }, [&] { recording.start(); })
        .Then(
            "two seconds recorded", [&] { return recording.elapsed() >= 2000; },
            [&] { dialog->ToolBar()->ClickButton(resources::ID_BTN_STOP); });
    script->Start();
    dialog->DoModal();
    ASSERT_TRUE(script->Finished());
    ASSERT_TRUE(CRecorder::WaitForCaptureThreads(120000));
    EXPECT_TRUE(watcher.Boxes().empty()) << (watcher.Boxes().empty() ? "" : watcher.Texts()[0]);

    const std::string saved = CRegSettings().ReadString(kSectionAVSettings, "OutputFileName", "");
    ASSERT_TRUE(fs::is_regular_file(saved)) << saved;
    const auto stream = testsupport::ProbeStream(saved);
    ASSERT_EQ(stream.count("width"), 1u);
    const int width = std::atoi(stream.at("width").c_str()), height = std::atoi(stream.at("height").c_str());
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    const testsupport::DecodedVideo video = testsupport::DecodeVideo(saved, width, height);
    ASSERT_EQ(video.run.exitCode, 0) << video.run.err;
    ASSERT_GE(video.frames.size(), 1u);

    const Area area = SlideArea(width, height, c.wideDeck);
    // Known fault, not mended yet: the office blanks its window (white) for a moment when Play
    // gives it the focus, and the first frame or two can catch that.
    std::size_t first = 0;
    while (first < 2 && first < video.frames.size() && Blank(video.frames[first])) ++first;
    ASSERT_LT(first, video.frames.size());
    for (std::size_t i = first; i < video.frames.size(); ++i) {
        const std::string wrong = CheckFrame(video.frames[i], width, height, area);
        EXPECT_TRUE(wrong.empty()) << "frame " << i << " of " << video.frames.size() << ": " << wrong;
    }
    if (HasFailure()) {
        if (const char* folder = std::getenv("VELMORA_PICTURE_KEEP"))
            fs::copy_file(saved,
                          fs::path(folder) / (std::to_string(c.width) + "x" + std::to_string(c.height) +
                                              (c.wideDeck ? "-wide" : "-standard") + ".avi"),
                          fs::copy_options::overwrite_existing);
        std::cerr << debug.Text();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ContainerPictureTest,
                         ::testing::Values(PictureCase{320, 240, false}, PictureCase{320, 240, true},
                                           PictureCase{640, 480, false}, PictureCase{640, 480, true},
                                           PictureCase{1280, 720, false}, PictureCase{1280, 720, true},
                                           PictureCase{1920, 1080, false}, PictureCase{1920, 1080, true},
                                           PictureCase{480, 480, false}, PictureCase{480, 480, true}),
                         Name);

// Decks with media on their slide: they load and start as plain decks do, the show window is
// taken into the container, and the recording shows the slide; a video plays in it as in the show.
class ContainerMediaTest : public ContainerShowTest {
public:
    static void SetUpTestSuite() {
        ContainerShowTest::SetUpTestSuite();
        s_video = BuildMediaDeck(s_decks->Path(), "video.pptx", MediaKind::Video);
        s_sound = BuildMediaDeck(s_decks->Path(), "sound.pptx", MediaKind::Sound);
    }

protected:
    // Records the deck at 640x480 for that long and decodes one frame per position.
    testsupport::DecodedVideo Record(const fs::path& deck, int seconds) {
        CRegSettings().WriteNumber(kSectionAVSettings, "FrameRate", kFps);
        auto dialog = Make(deck, 3, kWidth, kHeight, true);
        QElapsedTimer recording;
        auto script = ScriptFor(*dialog);
        script
            ->Then(
                "recording", [&] { return Settled(*dialog) && g_recording.RecordingActive.load(); },
                [&] {
                    EXPECT_EQ(x.Parent(g_recording.g_hSlideShowWnd.load()), dialog->Handle())
                        << "the show window is not in the container";
                    recording.start();
                })
            .Then(
                "recorded long enough", [&] { return recording.elapsed() >= seconds * 1000; },
                [&] { dialog->ToolBar()->ClickButton(resources::ID_BTN_STOP); });
        script->Start();
        dialog->DoModal();
        EXPECT_TRUE(script->Finished());
        EXPECT_TRUE(CRecorder::WaitForCaptureThreads(120000));
        EXPECT_TRUE(watcher.Boxes().empty()) << (watcher.Boxes().empty() ? "" : watcher.Texts()[0]);
        const std::string saved = CRegSettings().ReadString(kSectionAVSettings, "OutputFileName", "");
        EXPECT_TRUE(fs::is_regular_file(saved)) << saved;
        if (const char* folder = std::getenv("VELMORA_PICTURE_KEEP"))
            fs::copy_file(saved, fs::path(folder) / deck.filename().replace_extension(".avi"),
                          fs::copy_options::overwrite_existing);
        testsupport::DecodeOptions options;
        options.fps = kFps;
        return testsupport::DecodeVideo(saved, kWidth, kHeight, options);
    }

    // Shares of the frame: the slide's colour, and neither the slide's colour nor black (the
    // media's picture or icon).
    static double Share(const std::vector<std::uint8_t>& frame, Seen what) {
        std::int64_t count = 0;
        for (std::size_t at = 0; at + 3 <= frame.size(); at += 3)
            if (Classify(&frame[at]) == what) ++count;
        return double(count) / double(frame.size() / 3);
    }

    static constexpr int kWidth = 640, kHeight = 480, kFps = 10;
    static fs::path s_video, s_sound;
};

fs::path ContainerMediaTest::s_video, ContainerMediaTest::s_sound;

// What one recorded frame of the video deck shows: the slide, black bars, and the clip in one of
// its colours.
struct MediaFrame {
    double slide = 0, black = 0;
    int clipColour = -1;   // index into kMediaDeckColours, -1: none seen
    double clip = 0;       // share of that colour
    double rest = 0;       // share of everything else (other clip colours, blur, icons)
};

MediaFrame LookAt(const std::vector<std::uint8_t>& frame) {
    constexpr std::size_t kColours = std::size(testsupport::kMediaDeckColours);
    std::int64_t slide = 0, black = 0, clip[kColours] = {}, other = 0;
    for (std::size_t at = 0; at + 3 <= frame.size(); at += 3) {
        const Seen seen = Classify(&frame[at]);
        if (seen == Seen::Slide) {
            ++slide;
        } else if (seen == Seen::Black) {
            ++black;
        } else {
            std::size_t k = 0;
            for (; k < kColours; ++k) {
                const std::uint32_t c = testsupport::kMediaDeckColours[k];
                if (std::abs(frame[at] - int(c >> 16)) <= 48 && std::abs(frame[at + 1] - int((c >> 8) & 0xFF)) <= 48 &&
                    std::abs(frame[at + 2] - int(c & 0xFF)) <= 48)
                    break;
            }
            if (k < kColours) ++clip[k];
            else ++other;
        }
    }
    const double total = double(frame.size() / 3);
    MediaFrame seen;
    seen.slide = slide / total;
    seen.black = black / total;
    std::int64_t best = 0, clipAll = 0;
    for (std::size_t k = 0; k < kColours; ++k) {
        clipAll += clip[k];
        if (clip[k] > best) {
            best = clip[k];
            seen.clipColour = int(k);
        }
    }
    seen.clip = best / total;
    seen.rest = (clipAll - best + other) / total;
    return seen;
}

// The video plays in the recording as in the show: its frames are on the slide, and they change
// from colour to colour in the clip's order, each held as long as the clip holds it.
TEST_F(ContainerMediaTest, AVideoOnTheSlidePlaysInTheRecording) {
    ASSERT_FALSE(s_video.empty()) << "could not build the video deck";
    constexpr int kSeconds = 5;
    const testsupport::DecodedVideo video = Record(s_video, kSeconds);
    ASSERT_EQ(video.run.exitCode, 0) << video.run.err;
    ASSERT_GE(video.frames.size(), std::size_t(kSeconds * kFps - 2));

    // Runs of one colour: [colour, first frame, frames].
    struct Run {
        int colour;
        std::size_t first, length;
    };
    std::vector<Run> runs;
    std::string timeline;
    std::size_t first = 0;
    // The office blanks its window for a moment when it takes the focus (see above); the video's
    // own window stays on top of that blank.
    while (first < 2 && first < video.frames.size() && LookAt(video.frames[first]).slide < 0.01) ++first;
    for (std::size_t i = first; i < video.frames.size(); ++i) {
        const MediaFrame seen = LookAt(video.frames[i]);
        timeline += seen.clipColour < 0 ? '.' : char('0' + seen.clipColour);
        // The slide (16:9, letterboxed) covers most of the frame, the clip a good part of the rest.
        EXPECT_GT(seen.slide, 0.4) << "frame " << i << ": the slide is not on screen";
        EXPECT_GT(seen.black, 0.1) << "frame " << i << ": no letterbox bars";
        EXPECT_GT(seen.clip, 0.05) << "frame " << i << ": the video's picture is not on the slide";
        // Encoding blurs the edges of the video's picture a little; nothing else is in the frame.
        EXPECT_LT(seen.rest, 0.03) << "frame " << i << ": more than the slide and one picture of the clip";
        if (seen.clipColour < 0) continue;
        if (!runs.empty() && runs.back().colour == seen.clipColour && runs.back().first + runs.back().length == i)
            ++runs.back().length;
        else runs.push_back({seen.clipColour, i, 1});
    }
    SCOPED_TRACE("colours over time, one character per frame: " + timeline);
    // Still on its first frame, it would show one colour all along.
    ASSERT_GE(runs.size(), 4u) << "the video does not play";
    constexpr std::size_t kColours = std::size(testsupport::kMediaDeckColours);
    const int hold = int(testsupport::kMediaDeckColourSeconds * kFps + 0.5);
    for (std::size_t r = 1; r < runs.size(); ++r) {
        EXPECT_EQ(runs[r].colour, int((runs[r - 1].colour + 1) % kColours))
            << "colour " << r << " out of the clip's order";
        // Every whole run (not the first or the last, cut by the recording's ends) as long as the
        // clip holds the colour, within a few frames of a loaded machine.
        if (r + 1 < runs.size()) {
            EXPECT_NEAR(double(runs[r].length), double(hold), 3.0) << "colour " << r << " held for the wrong time";
        }
    }
}

TEST_F(ContainerMediaTest, ASoundOnTheSlideShowsTheSlideInTheContainer) {
    ASSERT_FALSE(s_sound.empty()) << "could not build the sound deck";
    const testsupport::DecodedVideo video = Record(s_sound, 3);
    ASSERT_EQ(video.run.exitCode, 0) << video.run.err;
    ASSERT_GE(video.frames.size(), 1u);
    EXPECT_GT(Share(video.frames.back(), Seen::Slide), 0.5) << "the slide is not on screen";
}

}   // namespace

// Room for a 1920x1080 video with the container's toolbar strip and frame.
int main(int argc, char** argv) { return slideshowtest::RunContainerTests(argc, argv, true, "2560x1600x24"); }
