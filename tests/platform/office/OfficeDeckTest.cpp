// Presentations as they come: the real-world decks open (shows and a macro deck among them; a
// deck's sound is found with the click that starts it), damaged, protected or fake ones fail
// within a few seconds without a question waiting for a person, a load that waits anyway is
// freed by ending our office, and a show file plays in our window rather than full screen.

#include "OfficeTestSupport.h"

#include "platform/office/OfficeOptions.h"
#include "platform/office/OfficeProcesses.h"
#include "slideshow/PowerPointObjects.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace platform::com;
using namespace officetest;
using namespace std::chrono_literals;

namespace {

class OfficeDeckTest : public ::testing::Test {
protected:
    void Start(const platform::office::OfficeOptions& options = platform::office::OfficeOptions()) {
        platform::office::SetOfficeOptions(options);
        CoInitialize();
        ASSERT_TRUE(app.CreateDispatch("PowerPoint.Application"));
        ours = platform::office::OurOfficeProcessIds();
        ASSERT_FALSE(ours.empty());
        presentations.AttachDispatch(app.get_Presentations());
    }

    void TearDown() override {
        presentations.ReleaseDispatch();
        if (app.m_lpDispatch) {
            EXPECT_NO_THROW(app.Quit());
            app.ReleaseDispatch();
        }
        CoUninitialize();
        platform::office::SetOfficeOptions(platform::office::OfficeOptions());
        EXPECT_TRUE(platform::office::OurOfficeProcessIds().empty());
        for (pid_t pid : ours) EXPECT_FALSE(ProcessRuns(pid)) << "office process " << pid << " still runs";
    }

    // Opens as the container does; the presentation, or null with the failure's result.
    ppt::CPresentation Open(const fs::path& deck, HRESULT* failure = nullptr) {
        try {
            return ppt::CPresentation(presentations.Open(deck.string(), ppt::msoFalse, ppt::msoTrue, ppt::msoFalse));
        } catch (const DispatchException& e) {
            if (failure) *failure = e.Result();
            return ppt::CPresentation();
        }
    }

    bool OursStillRun() {
        auto now = platform::office::OurOfficeProcessIds();
        return !now.empty() && std::all_of(ours.begin(), ours.end(),
                                           [&](pid_t p) { return std::find(now.begin(), now.end(), p) != now.end(); });
    }

    ppt::CApplication app;
    ppt::CPresentations presentations;
    std::vector<pid_t> ours;
};

}   // namespace

TEST_F(OfficeDeckTest, RealWorldDecksOpen) {
    testsupport::TempDir dir;
    // A show saved as .pps, and a name that needs care in a URL.
    fs::copy_file(RealDecks() / "basic_test_ppt_file.ppt", dir / "basic.pps");
    fs::copy_file(RealDecks() / "SampleShow.pptx", dir / "Präsentation mit Leerzeichen #1 %20.pptx");
    // A name that is not UTF-8: café in Latin-1, as an older system wrote it.
    fs::copy_file(RealDecks() / "test_slides.pptx", dir / "caf\xe9.pptx");
    std::vector<fs::path> decks = {dir / "basic.pps", dir / "Präsentation mit Leerzeichen #1 %20.pptx",
                                   dir / "caf\xe9.pptx"};
    for (const char* name :
         {"SampleShow.pptx", "WithMacros.ppt", "basic_test_ppt_file.ppt", "bullets.ppt", "empty.ppt", "pie-chart.pptx",
          "present1.pptx", "shp-picture.pptx", "sld-background.pptx", "testPPT.ppsx", "test_slides.pptx"})
        decks.push_back(RealDecks() / name);

    Start();
    for (const auto& deck : decks) {
        SCOPED_TRACE(deck.filename().string());
        HRESULT failure = S_OK;
        ppt::CPresentation presentation = Open(deck, &failure);
        ASSERT_NE(presentation.m_lpDispatch, nullptr) << "failed with 0x" << std::hex << failure;
        ppt::CSlides slides(presentation.get_Slides());
        EXPECT_GE(slides.get_Count(), 1);
        presentation.Close();
        EXPECT_THROW(presentation.get_Slides(), DispatchException);   // closed is closed
    }
    // A sound the usual editor starts on the first click: its file, played once, by step 1.
    {
        ppt::CPresentation presentation = Open(RealDecks() / "EmbeddedAudio.pptx");
        ASSERT_NE(presentation.m_lpDispatch, nullptr);
        const std::string media =
            ppt::CSlide(ppt::CSlides(presentation.get_Slides()).Item(VARIANT::Int(1))).get_MediaFiles();
        ASSERT_TRUE(media.starts_with("0 1 ")) << media;
        ASSERT_TRUE(media.ends_with("\n")) << media;
        EXPECT_EQ(media.find('\n'), media.size() - 1) << media;
        EXPECT_TRUE(fs::is_regular_file(media.substr(4, media.size() - 5))) << media;
        presentation.Close();
    }
    EXPECT_TRUE(OursStillRun());
}

TEST_F(OfficeDeckTest, BadDecksFailAtOnceWithoutAskingAnyone) {
    testsupport::TempDir dir;
    std::ofstream(dir / "notes.pptx") << "These are only notes, not a presentation.\n";
    std::ofstream(dir / "nothing.pptx");   // zero bytes
    fs::create_directory(dir / "folder.pptx");
    fs::copy_file(RealDecks() / "Password_Protected-hello.ppt", dir / "PROTECTED.PPTX");   // capitals, wrong type
    // Each with why it fails, as the office's load tells it.
    const std::vector<std::pair<fs::path, std::string>> decks = {
        {RealDecks() / "Password_Protected-hello.ppt", "it is password-protected"},
        {RealDecks() / "backgrounds.ppt", "it is damaged, or in a format the office cannot read"},
        {RealDecks() / "fuzzed-1.ppt", "it is damaged, or in a format the office cannot read"},
        {RealDecks() / "fuzzed-2.pptx", "it is damaged"},
        {dir / "notes.pptx", "the office does not know its format (it may be no presentation)"},
        {dir / "nothing.pptx", "the presentation is an empty file"},
        {dir / "folder.pptx", "the presentation does not exist"},
        {dir / "PROTECTED.PPTX", "it is password-protected"},
        {dir / "missing.pptx", "the presentation does not exist"}};
    // A generous load time-out: a deck that failed only because our office was ended would show
    // below as an office that no longer runs.
    platform::office::OfficeOptions options;
    options.loadTimeout = 60s;
    Start(options);
    for (const auto& [deck, why] : decks) {
        SCOPED_TRACE(deck.filename().string());
        HRESULT failure = S_OK;
        std::string said;
        ppt::CPresentation presentation;
        try {
            presentation.AttachDispatch(presentations.Open(deck.string(), ppt::msoFalse, ppt::msoTrue, ppt::msoFalse));
        } catch (const DispatchException& e) {
            failure = e.Result();
            said = e.what();
        }
        EXPECT_EQ(presentation.m_lpDispatch, nullptr);
        EXPECT_TRUE(FAILED(failure));
        EXPECT_NE(said.find(why), std::string::npos) << said;
        ASSERT_TRUE(OursStillRun()) << "the office was ended instead of answering";
    }
    // The office is as good as before.
    ppt::CPresentation good = Open(RealDecks() / "SampleShow.pptx");
    ASSERT_NE(good.m_lpDispatch, nullptr);
    good.Close();
}

TEST_F(OfficeDeckTest, ALoadThatWaitsForAPersonIsFreedByEndingOurOffice) {
    platform::office::OfficeOptions options;
    options.answerQuestions = false;   // the office asks its question on screen and waits
    options.loadTimeout = 8s;
    Start(options);
    HRESULT failure = S_OK;
    ppt::CPresentation presentation = Open(RealDecks() / "fuzzed-1.ppt", &failure);
    EXPECT_EQ(presentation.m_lpDispatch, nullptr);
    EXPECT_EQ(failure, RPC_E_DISCONNECTED);
    EXPECT_TRUE(WaitFor([] { return platform::office::OurOfficeProcessIds().empty(); }, 20s));
    EXPECT_THROW(app.get_Presentations(), DispatchException);
}

TEST_F(OfficeDeckTest, AShowFilePlaysInOurWindowNotFullScreen) {
    Start();
    ppt::CPresentation presentation = Open(RealDecks() / "testPPT.ppsx");
    ASSERT_NE(presentation.m_lpDispatch, nullptr);
    ppt::CSlideShowSettings settings(presentation.get_SlideShowSettings());
    settings.put_RangeType(ppt::ppShowAll);
    settings.put_ShowType(ppt::ppShowTypeKiosk);
    settings.put_AdvanceMode(ppt::ppSlideShowManualAdvance);
    ppt::CSlideShowWindow window(settings.Run());
    ppt::CSlideShowView view(window.get_View());
    EXPECT_EQ(view.get_CurrentShowPosition(), 1);
    auto shown = FindWindowByClass("ScreenClass");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(WaitFor([&] { return DescribeWindow(shown->id)->viewable; }, 10s));
    RunEventsFor(1s);
    auto office = FindWindowByClass("libreoffice");
    EXPECT_FALSE(office && office->viewable) << "the office opened a window of its own";
    presentation.Close();
}

// A deck whose picture and sound are links to a web server (here a local one that counts what
// it is asked): neither is fetched, not while the deck loads, nor while its show plays.
TEST_F(OfficeDeckTest, RemoteContentOfADeckIsNeverFetched) {
    testsupport::TempDir dir;
    const std::string server = R"(
import http.server, sys, threading
count = open(sys.argv[1], 'w')
class Counting(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        count.write(self.path + '\n'); count.flush()
        self.send_response(404); self.end_headers()
    do_HEAD = do_GET
    def log_message(self, *args): pass
httpd = http.server.HTTPServer(('127.0.0.1', 0), Counting)
print(httpd.server_address[1], flush=True)
httpd.serve_forever()
)";
    testsupport::ChildProcess web({"python3", "-c", server, (dir / "requests.txt").string()});
    const auto port = web.ReadLine(10s);
    ASSERT_TRUE(port && !port->empty());
    const std::string base = "http://127.0.0.1:" + *port;
    std::ofstream(dir / "linked.fodp") << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
  xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
  xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
  xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3"
  office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="one">
   <draw:frame svg:x="1cm" svg:y="1cm" svg:width="10cm" svg:height="8cm">
    <draw:image xlink:href=")" + base + R"(/picture.png" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/>
   </draw:frame>
   <draw:frame svg:x="12cm" svg:y="1cm" svg:width="10cm" svg:height="8cm">
    <draw:plugin xlink:href=")" + base + R"(/clip.ogg" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"
      draw:mime-type="application/vnd.sun.star.media">
     <draw:param draw:name="Loop" draw:value="false"/>
    </draw:plugin>
   </draw:frame>
  </draw:page>
 </office:presentation></office:body>
</office:document>
)";
    Start();
    ppt::CPresentation presentation = Open(dir / "linked.fodp");
    ASSERT_NE(presentation.m_lpDispatch, nullptr);
    ppt::CSlideShowSettings settings(presentation.get_SlideShowSettings());
    settings.put_RangeType(ppt::ppShowAll);
    settings.put_ShowType(ppt::ppShowTypeKiosk);
    settings.put_AdvanceMode(ppt::ppSlideShowManualAdvance);
    ppt::CSlideShowWindow window(settings.Run());
    RunEventsFor(3s);
    presentation.Close();
    std::ifstream requests(dir / "requests.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(requests), {}), "") << "the deck's links were fetched";
}
