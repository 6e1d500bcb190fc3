// Slide shows on a real LibreOffice, driven through the dispatch layer and the object wrappers
// exactly as the slide show container drives them: the set-up of each capture mode, pause,
// resume, next, the position up to the end screen, the end of the show reported once on the
// main thread however it comes, the show on screen in the "ScreenClass" window, and that
// window inside another one.

#include "OfficeTestSupport.h"

#include "platform/office/OfficeOptions.h"
#include "platform/office/OfficeProcesses.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

using namespace platform::com;
using namespace officetest;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
const std::vector<std::uint32_t> kColours = {kRed, kGreen, kBlue};
constexpr DISPID kSlideShowEnd = 2014;
const IID kEventsIid = {0x914934C2, 0x5A91, 0x11CF, {0x87, 0x00, 0x00, 0xAA, 0x00, 0x60, 0x26, 0x3B}};

// The decks of this binary, built once.
struct Decks {
    testsupport::TempDir dir;
    fs::path manualOdf, manualPptx, timedPptx;
};
Decks* g_decks = nullptr;

class DeckEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_decks = new Decks();
        g_decks->manualOdf = g_decks->dir / "colours.fodp";
        WriteColourDeck(g_decks->manualOdf, kColours);
        fs::path timedOdf = g_decks->dir / "timed.fodp";
        WriteColourDeck(timedOdf, kColours, 1);
        fs::path out = g_decks->dir / "pptx";
        fs::create_directories(out);
        auto converted =
            testsupport::ConvertDecks({g_decks->manualOdf, timedOdf}, "pptx", out, g_decks->dir / "convert-profile");
        g_decks->manualPptx = converted[0];
        g_decks->timedPptx = converted[1];
    }
    void TearDown() override {
        delete g_decks;
        g_decks = nullptr;
    }
};
const auto* g_deckEnvironment = ::testing::AddGlobalTestEnvironment(new DeckEnvironment());

std::int32_t GetLong(DispatchDriver& object, DISPID member) { return object.GetLongProperty(member); }

class OfficeShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize();
        ASSERT_TRUE(app.CreateDispatch("PowerPoint.Application"));
        ours = platform::office::OurOfficeProcessIds();
        ASSERT_FALSE(ours.empty());
        sink = new RecordingSink();
        IConnectionPointContainer* container = nullptr;
        ASSERT_EQ(app.m_lpDispatch->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
                  S_OK);
        ASSERT_EQ(container->FindConnectionPoint(kEventsIid, &point), S_OK);
        container->Release();
        ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
    }

    void TearDown() override {
        if (point) {
            point->Unadvise(cookie);
            point->Release();
        }
        m_show.End();
        sink->Release();
        CoUninitialize();
        EXPECT_TRUE(platform::office::OurOfficeProcessIds().empty());
        for (pid_t pid : ours) EXPECT_FALSE(ProcessRuns(pid)) << "office process " << pid << " still runs";
    }

    void Prepare(const fs::path& deck, int captureMode, float interval = 1.0f) {
        m_show.Prepare(deck, captureMode, interval);
    }
    void Run(int captureMode) { m_show.Run(captureMode); }

    int SlideCount() {
        ppt::CSlides slides(presentation.get_Slides());
        return slides.get_Count();
    }

    bool WaitForEnd(std::chrono::milliseconds timeout = 30s) {
        return WaitFor([&] { return sink->Count(kSlideShowEnd) > 0; }, timeout);
    }

    OfficeShow m_show;
    ppt::CApplication& app = m_show.app;
    ppt::CPresentation& presentation = m_show.presentation;
    ppt::CSlideShowSettings& settings = m_show.settings;
    ppt::CSlideShowWindow& window = m_show.window;
    ppt::CSlideShowView& view = m_show.view;
    RecordingSink* sink = nullptr;
    IConnectionPoint* point = nullptr;
    std::uint32_t cookie = 0;
    std::vector<pid_t> ours;
};

}   // namespace

TEST_F(OfficeShowTest, ManualModeRunsAndAdvancesOnlyByNext) {
    Prepare(g_decks->manualPptx, 3);
    Run(3);
    EXPECT_EQ(GetLong(view, ppt::dispid::SlideShowView_State), ppt::ppSlideShowRunning);
    ASSERT_EQ(SlideCount(), 3);
    EXPECT_EQ(view.get_CurrentShowPosition(), 1);
    EXPECT_TRUE(WaitForColour("ScreenClass", kRed)) << "the first slide is not on screen";

    view.Next();
    EXPECT_TRUE(WaitFor([&] { return view.get_CurrentShowPosition() == 2; }));
    EXPECT_TRUE(WaitForColour("ScreenClass", kGreen));
    view.Next();
    EXPECT_TRUE(WaitFor([&] { return view.get_CurrentShowPosition() == 3; }));
    EXPECT_TRUE(WaitForColour("ScreenClass", kBlue));
    view.Next();
    EXPECT_TRUE(WaitFor([&] { return view.get_CurrentShowPosition() == 4; })) << "no end screen";
    RunEventsFor(500ms);
    EXPECT_EQ(sink->Count(kSlideShowEnd), 0) << "the end screen is not the end of the show";

    view.Next();   // past the end screen: the show ends
    ASSERT_TRUE(WaitForEnd());
    RunEventsFor(1s);
    EXPECT_EQ(sink->Count(kSlideShowEnd), 1);
    EXPECT_TRUE(sink->AllOnThread(std::this_thread::get_id()));
    EXPECT_TRUE(sink->LastArgumentWasObject());
    EXPECT_EQ(view.get_CurrentShowPosition(), 4);
    EXPECT_EQ(GetLong(view, ppt::dispid::SlideShowView_State), 5);   // ppSlideShowDone
    EXPECT_NO_THROW(view.put_State(ppt::ppSlideShowPaused));         // nothing left to pause
    // One show per office: a second one fails at once instead of hanging.
    EXPECT_THROW(settings.Run(), DispatchException);
}

TEST_F(OfficeShowTest, AdvanceAutomaticallySetsEverySlideAndWaitsPausedForPlay) {
    Prepare(g_decks->manualOdf, 2, 1.0f);
    ppt::CSlides slides(presentation.get_Slides());
    for (std::int32_t i = 1; i <= 3; ++i) {
        ppt::CSlide slide(slides.Item(VARIANT::Int(i)));
        ppt::CSlideShowTransition transition(slide.get_SlideShowTransition());
        EXPECT_EQ(transition.GetLongProperty(ppt::dispid::SlideShowTransition_AdvanceOnTime), ppt::msoTrue) << i;
        VARIANT time = transition.Invoke(ppt::dispid::SlideShowTransition_AdvanceTime, DISPATCH_PROPERTYGET);
        EXPECT_EQ(time.vt, VT_R4);
        EXPECT_FLOAT_EQ(time.fltVal, 1.0f) << i;
    }
    EXPECT_THROW(slides.Item(VARIANT::Int(4)), DispatchException);
    EXPECT_THROW(slides.Item(VARIANT::Int(0)), DispatchException);

    Run(2);
    EXPECT_EQ(GetLong(view, ppt::dispid::SlideShowView_State), ppt::ppSlideShowPaused);
    EXPECT_TRUE(WaitForColour("ScreenClass", kRed)) << DescribeScreen("ScreenClass");
    // Paused: three intervals pass and the show is still on its first slide.
    RunEventsFor(3s);
    EXPECT_EQ(view.get_CurrentShowPosition(), 1);

    view.put_State(ppt::ppSlideShowRunning);   // Play
    EXPECT_EQ(GetLong(view, ppt::dispid::SlideShowView_State), ppt::ppSlideShowRunning);
    EXPECT_TRUE(WaitFor([&] { return view.get_CurrentShowPosition() == 4; }, 60s)) << "never reached the end screen";
    EXPECT_EQ(sink->Count(kSlideShowEnd), 0);

    // Leaving the end screen as a person does: a click into it.
    auto shown = FindWindowByClass("ScreenClass");
    ASSERT_TRUE(shown);
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(shown->x + shown->width / 2),
                          std::to_string(shown->y + shown->height / 2), "click", "1"}),
              0);
    ASSERT_TRUE(WaitForEnd());
    RunEventsFor(1s);
    EXPECT_EQ(sink->Count(kSlideShowEnd), 1);
    EXPECT_TRUE(sink->AllOnThread(std::this_thread::get_id()));
}

TEST_F(OfficeShowTest, UseSlideTimingsPausesAfterRunAndResumesOnPlay) {
    Prepare(g_decks->timedPptx, 1);
    Run(1);
    EXPECT_EQ(GetLong(view, ppt::dispid::SlideShowView_State), ppt::ppSlideShowPaused);
    RunEventsFor(3s);
    EXPECT_EQ(view.get_CurrentShowPosition(), 1) << "the deck's timings ran while paused";
    view.put_State(ppt::ppSlideShowRunning);
    EXPECT_TRUE(WaitFor([&] { return view.get_CurrentShowPosition() == 2; }, 60s));
    // Pause and Play in the middle, as the container's buttons do.
    view.put_State(ppt::ppSlideShowPaused);
    int paused = view.get_CurrentShowPosition();
    RunEventsFor(3s);
    EXPECT_EQ(view.get_CurrentShowPosition(), paused);
    view.put_State(ppt::ppSlideShowRunning);
    EXPECT_TRUE(WaitFor([&] { return view.get_CurrentShowPosition() == SlideCount() + 1; }, 60s));
    // The end screen stays until someone leaves it.
    RunEventsFor(2s);
    EXPECT_EQ(view.get_CurrentShowPosition(), 4);
    EXPECT_EQ(sink->Count(kSlideShowEnd), 0);
    presentation.Close();   // closing ends the show: reported like any other end
    ASSERT_TRUE(WaitForEnd());
    RunEventsFor(500ms);
    EXPECT_EQ(sink->Count(kSlideShowEnd), 1);
}

// A slide of two click steps, a box that flies in for 1 s and one that appears, then a plain
// slide; every step and slide by command.
const char* const kTwoStepsDeck = R"FODP(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:smil="urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0" xmlns:anim="urn:oasis:names:tc:opendocument:xmlns:animation:1.0" xmlns:xml="http://www.w3.org/XML/1998/namespace" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:page-layout style:name="pm"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="25.4cm" fo:page-height="19.05cm"/></style:page-layout>
  <style:style style:name="dp0" style:family="drawing-page"><style:drawing-page-properties draw:background-size="full" draw:fill="solid" draw:fill-color="#2080e0"/></style:style>
  <style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="solid" draw:fill-color="#ffff00"/></style:style>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="pm"/></office:master-styles>
 <office:body><office:presentation>
  <draw:page draw:name="page1" draw:style-name="dp0" draw:master-page-name="Default">
   <draw:custom-shape draw:style-name="gr1" xml:id="s1" draw:id="s1" svg:x="2cm" svg:y="2cm" svg:width="8cm" svg:height="6cm"><draw:enhanced-geometry draw:type="rectangle"/></draw:custom-shape>
   <draw:custom-shape draw:style-name="gr1" xml:id="s2" draw:id="s2" svg:x="14cm" svg:y="10cm" svg:width="8cm" svg:height="6cm"><draw:enhanced-geometry draw:type="rectangle"/></draw:custom-shape>
   <anim:par presentation:node-type="timing-root"><anim:seq presentation:node-type="main-sequence">
    <anim:par smil:begin="next"><anim:par smil:begin="0s"><anim:par smil:begin="0s" smil:fill="hold" presentation:node-type="on-click" presentation:preset-class="entrance" presentation:preset-id="ooo-entrance-fly-in" presentation:preset-sub-type="from-bottom">
     <anim:set smil:begin="0s" smil:dur="0.001s" smil:fill="hold" smil:targetElement="s1" smil:attributeName="visibility" smil:to="visible"/>
     <anim:animate smil:dur="1s" smil:fill="hold" smil:targetElement="s1" smil:attributeName="y" smil:values="1+height/2;y" smil:keyTimes="0;1" presentation:additive="base"/>
    </anim:par></anim:par></anim:par>
    <anim:par smil:begin="next"><anim:par smil:begin="0s"><anim:par smil:begin="0s" smil:fill="hold" presentation:node-type="on-click" presentation:preset-class="entrance" presentation:preset-id="ooo-entrance-appear"><anim:set smil:begin="0s" smil:dur="0.001s" smil:fill="hold" smil:targetElement="s2" smil:attributeName="visibility" smil:to="visible"/></anim:par></anim:par></anim:par>
   </anim:seq></anim:par>
  </draw:page>
  <draw:page draw:name="page2" draw:style-name="dp0" draw:master-page-name="Default"/>
 </office:presentation></office:body>
</office:document>
)FODP";

// "Animations over" after each click step once its effects have ended, not before: after the
// 1 s fly-in of the first step (the office itself says nothing then, a step being left), and
// after the second, the slide's last. Never while a step's effects run.
TEST_F(OfficeShowTest, AnimationsOverComesWhenEachClickStepsEffectsHaveEnded) {
    const fs::path deck = g_decks->dir / "two-steps.fodp";
    {
        std::ofstream out(deck);
        out << kTwoStepsDeck;
        ASSERT_TRUE(out.good());
    }
    Prepare(deck, 3);
    Run(3);
    ASSERT_TRUE(WaitFor([&] { return view.get_CurrentShowPosition() == 1; }));
    auto over = [&] { return view.get_AnimationsOver() != ppt::msoFalse; };
    RunEventsFor(1s);
    EXPECT_FALSE(over()) << "two steps wait for their clicks";

    for (const auto [step, least] : {std::pair{1, 900ms}, std::pair{2, 0ms}}) {
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_TRUE(view.NextEffect());
        const auto asked = std::chrono::steady_clock::now();
        if (least > 0ms) EXPECT_FALSE(over()) << "the fly-in has only begun";
        ASSERT_TRUE(WaitFor(over, 5s));
        const auto after = std::chrono::steady_clock::now() - asked;
        EXPECT_GE(after, least);
        EXPECT_LT(after, least + 1500ms);
    }
    view.Next();
    ASSERT_TRUE(WaitFor([&] { return view.get_CurrentShowPosition() == 2; }));
}

namespace {

// A colour deck, red then green, whose second slide comes in by this ODF transition (slow).
fs::path WriteTransitionDeck(const std::string& name, const std::string& smilTypeAndSubtype) {
    const fs::path deck = g_decks->dir / name;
    WriteColourDeck(deck, {kRed, kGreen}, std::nullopt, false, {}, true);
    std::ifstream in(deck);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string fade = R"(smil:type="fade" smil:subtype="crossfade" presentation:transition-speed="fast")";
    const auto at = xml.find(fade);
    if (at == std::string::npos) return {};
    xml.replace(at, fade.size(), smilTypeAndSubtype + R"( presentation:transition-speed="slow")");
    std::ofstream(deck) << xml;
    return deck;
}

// What the show window showed from Next until the next slide stood still.
struct TransitionSeen {
    bool blend = false;         // a colour between the two slides' at its centre
    bool windowBelow = false;   // a window came up below the show window
    bool arrived = false;       // the next slide, and nothing else, for half a second
};

TransitionSeen WatchTransition(ppt::CSlideShowView& view) {
    TransitionSeen seen;
    auto shown = FindWindowByClass("ScreenClass");
    if (!shown) return seen;
    testsupport::XSession x;
    const auto before = x.Descendants(shown->id);
    view.Next();
    std::optional<std::chrono::steady_clock::time_point> greenSince;
    seen.arrived = WaitFor(
        [&] {
            for (auto window : x.Descendants(shown->id))
                if (std::find(before.begin(), before.end(), window) == before.end()) seen.windowBelow = true;
            const auto colour = x.AreaColour(shown->x + shown->width / 2 - 4, shown->y + shown->height / 2 - 4, 8);
            if (!colour) return false;
            if (!ColourNear(*colour, kRed) && !ColourNear(*colour, kGreen)) seen.blend = true;
            if (!ColourNear(*colour, kGreen, 8)) {
                greenSince.reset();
                return false;
            }
            if (!greenSince) greenSince = std::chrono::steady_clock::now();
            return std::chrono::steady_clock::now() - *greenSince > 500ms;
        },
        15s);
    return seen;
}

// Plays a red-then-green deck whose second slide comes in by this transition (ODF type and
// subtype) by hand, and watches the change to the green slide.
TransitionSeen PlayTransition(OfficeShow& show, const std::string& name, const std::string& smilTypeAndSubtype) {
    const fs::path deck = WriteTransitionDeck(name, smilTypeAndSubtype);
    EXPECT_FALSE(deck.empty());
    if (deck.empty()) return {};
    show.Prepare(deck, 3);
    show.Run(3);
    EXPECT_TRUE(WaitForColour("ScreenClass", kRed)) << DescribeScreen("ScreenClass");
    const TransitionSeen seen = WatchTransition(show.view);
    EXPECT_TRUE(seen.arrived) << DescribeScreen("ScreenClass");
    return seen;
}

}   // namespace

// A fade is drawn by the office's 2D engine: the two slides blend, and no window of the OpenGL
// engine comes up below the show (its end would expose the show, which paints white first). A
// cube exists in OpenGL alone and keeps it: without, it would be a plain cut.
TEST_F(OfficeShowTest, AFadeIsDrawnWithoutTheOpenGlEngine) {
    const TransitionSeen seen = PlayTransition(m_show, "fade.fodp", R"(smil:type="fade" smil:subtype="crossfade")");
    EXPECT_TRUE(seen.blend) << "the fade was a cut";
    EXPECT_FALSE(seen.windowBelow) << "the fade was drawn in a window of its own";
}

TEST_F(OfficeShowTest, ACubeTransitionKeepsTheOpenGlEngine) {
    const TransitionSeen seen =
        PlayTransition(m_show, "cube.fodp", R"(smil:type="miscShapeWipe" smil:subtype="cornersOut")");
    EXPECT_TRUE(seen.windowBelow) << "the cube was not drawn by the OpenGL engine";
}

TEST_F(OfficeShowTest, EscapeInTheShowEndsItOnce) {
    Prepare(g_decks->manualPptx, 3);
    Run(3);
    ASSERT_TRUE(WaitForColour("ScreenClass", kRed));
    window.Activate();
    EXPECT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
    RunProgram({"xdotool", "keyup", "Escape"});   // never leave the key held in the server
    ASSERT_TRUE(WaitForEnd()) << "ESC did not end the show";
    RunEventsFor(1s);
    EXPECT_EQ(sink->Count(kSlideShowEnd), 1);
    EXPECT_TRUE(sink->AllOnThread(std::this_thread::get_id()));
    EXPECT_EQ(view.get_CurrentShowPosition(), 4);
    EXPECT_NO_THROW(view.Next());
    EXPECT_NO_THROW(window.Activate());
}

TEST_F(OfficeShowTest, AnOfficeThatDiesEndsTheShowAndLaterCallsFail) {
    Prepare(g_decks->manualPptx, 3);
    Run(3);
    ASSERT_TRUE(WaitForColour("ScreenClass", kRed));
    auto engines = OfficeProcessesWith("velmora_office_");
    int killed = 0;
    for (pid_t pid : platform::office::OurOfficeProcessIds())
        if (std::find(engines.begin(), engines.end(), pid) != engines.end() && kill(pid, SIGKILL) == 0) ++killed;
    ASSERT_GT(killed, 0);
    ASSERT_TRUE(WaitForEnd()) << "the end of the office did not end the show";
    RunEventsFor(1s);
    EXPECT_EQ(sink->Count(kSlideShowEnd), 1);
    EXPECT_TRUE(sink->AllOnThread(std::this_thread::get_id()));
    try {
        view.Next();
        ADD_FAILURE() << "Next on a dead office succeeded";
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.Result(), RPC_E_DISCONNECTED);
    }
    EXPECT_THROW(view.get_CurrentShowPosition(), DispatchException);
    EXPECT_THROW(app.get_Presentations(), DispatchException);
}

TEST_F(OfficeShowTest, TheShowWindowPlaysInsideAnotherWindowAndFollowsItsSize) {
    Prepare(g_decks->manualOdf, 3);
    Run(3);
    auto shown = FindWindowByClass("ScreenClass");
    ASSERT_TRUE(shown);
    HostWindow host(900, 700);
    host.TakeIn(shown->id, 640, 480);
    auto inside = [&](int width, int height, std::uint32_t colour) {
        return WaitFor(
            [&] {
                auto w = DescribeWindow(shown->id);
                if (!w || !w->viewable || w->width != width || w->height != height) return false;
                auto seen = CentreColour(*w);
                return seen && ColourNear(*seen, colour);
            },
            20s);
    };
    auto now = [&] {
        auto w = DescribeWindow(shown->id);
        auto seen = w ? CentreColour(*w) : std::nullopt;
        std::ostringstream text;
        if (w) text << w->width << "x" << w->height << (w->viewable ? " viewable" : " hidden");
        if (seen) text << " #" << std::hex << *seen;
        return text.str();
    };
    EXPECT_TRUE(inside(640, 480, kRed)) << now();
    view.Next();
    EXPECT_TRUE(inside(640, 480, kGreen)) << now();
    host.Resize(shown->id, 320, 240);
    EXPECT_TRUE(inside(320, 240, kGreen)) << "the show did not follow the new size: " << now();
    // Activate hands the keyboard to the show inside its host: ESC reaches the office. (Once the
    // window manager has done with the new host: it gives a window the focus when it maps it.)
    EXPECT_TRUE(WaitForActiveWindow(host.Id()));
    window.Activate();
    unsigned long focus = FocusedWindow();
    // (An office busy with the new size may miss a key: a person would press it again.)
    bool ended = false;
    for (int press = 0; press < 3 && !ended; ++press) {
        EXPECT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
        RunProgram({"xdotool", "keyup", "Escape"});
        ended = WaitForEnd(10s);
    }
    EXPECT_TRUE(ended) << "ESC did not reach the embedded show; focus was 0x" << std::hex << focus
                       << " after Activate, 0x" << FocusedWindow() << " now; show window 0x" << shown->id << "; host 0x"
                       << host.Id();
    host.HandBack(shown->id);   // before the host goes, as the container does
}
