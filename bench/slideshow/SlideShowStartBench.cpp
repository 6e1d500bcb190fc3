// How long until the first slide is on screen, through the automation server the way the
// container drives it (create the Application, open, set up, Run; then the first slide's colour
// seen at the centre of the "ScreenClass" window), with a fresh profile (as the program runs)
// and with a warm one (a copied profile the office has set up before); beside it, the office's
// own start (until it accepts the connection) and load, measured through the engine alone.
//
// Usage: bench_slideshow_start [rounds]   (starts its own private display)

#include "OfficeTestSupport.h"

#include "platform/com/DispatchDriver.h"
#include "platform/debug/DebugOutput.h"
#include "platform/office/OfficeAutomationServer.h"
#include "platform/office/OfficeOptions.h"
#include "platform/office/engine/Deck.h"
#include "platform/office/engine/OfficeSession.h"
#include "slideshow/PowerPointObjects.h"
#include "support/PrivateDisplay.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <string>

using namespace officetest;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

struct Stats {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    void Print(const char* what) const {
        if (values.empty()) {
            std::printf("%-44s  no result\n", what);
            return;
        }
        auto sorted = values;
        std::sort(sorted.begin(), sorted.end());
        double mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / double(sorted.size());
        std::printf("%-44s  median %.2f s  min %.2f  max %.2f  mean %.2f  (n=%zu)\n", what, sorted[sorted.size() / 2],
                    sorted.front(), sorted.back(), mean, sorted.size());
    }
};

// The engine's own messages with the time they came, from the start of one measurement: where
// the time goes.
struct Timeline {
    std::mutex mutex;
    Clock::time_point start = Clock::now();
    std::string text;
    void Restart() {
        std::lock_guard lock(mutex);
        start = Clock::now();
        text.clear();
    }
    void Add(std::string_view message) {
        std::lock_guard lock(mutex);
        char at[32];
        std::snprintf(at, sizeof at, "  %7.3f  ", Seconds(start, Clock::now()));
        text += at;
        text += message;
        if (text.empty() || text.back() != '\n') text += '\n';
    }
    std::string Text() {
        std::lock_guard lock(mutex);
        return text;
    }
};
Timeline g_timeline;

// Create .. first slide on screen; <0 on failure.
double ToFirstSlide(const fs::path& deck) {
    g_timeline.Restart();
    auto start = Clock::now();
    ppt::CApplication app;
    if (!app.CreateDispatch("PowerPoint.Application")) return -1;
    double result = -1;
    try {
        app.put_Visible(1);
        app.put_WindowState(ppt::ppWindowMinimized);
        ppt::CPresentations presentations(app.get_Presentations());
        ppt::CPresentation presentation(presentations.Open(deck.string(), ppt::msoFalse, ppt::msoTrue, ppt::msoFalse));
        ppt::CSlideShowSettings settings(presentation.get_SlideShowSettings());
        settings.put_RangeType(ppt::ppShowAll);
        settings.put_ShowType(ppt::ppShowTypeKiosk);
        settings.put_AdvanceMode(ppt::ppSlideShowManualAdvance);
        ppt::CSlideShowWindow window(settings.Run());
        if (WaitFor(
                [] {
                    auto w = FindWindowByClass("ScreenClass");
                    if (!w || !w->viewable) return false;
                    auto colour = CentreColour(*w);
                    return colour && ColourNear(*colour, 0xFF0000);
                },
                std::chrono::seconds(60))) {
            result = Seconds(start, Clock::now());
            g_timeline.Add("bench: the first slide is on screen");
        }
        presentation.Close();
        app.Quit();
    } catch (const platform::com::DispatchException& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
    }
    return result;
}

}   // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    testsupport::TempDir work;
    setenv("VELMORA_REGISTRY", (work / "registry.db").c_str(), 1);
    testsupport::PrivateDisplay display("1280x1024x24", true);
    if (!display.Ok()) {
        std::fprintf(stderr, "no private display\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    platform::office::RegisterOfficeAutomationServer();
    platform::SetDebugSink([](std::string_view text) { g_timeline.Add(text); });

    fs::path odf = work / "first-red.fodp";
    WriteColourDeck(odf, {0xFF0000, 0x00FF00, 0x0000FF});
    fs::create_directories(work / "pptx");
    fs::path pptx = testsupport::ConvertDecks({odf}, "pptx", work / "pptx", work / "convert-profile").front();

    // A profile the office has set up once, for the warm starts.
    fs::path warm = work / "warm-profile";
    testsupport::Run({"soffice", "-env:UserInstallation=file://" + warm.string(), "--headless", "--norestore",
                      "--nologo", "--nodefault", "--terminate_after_init"},
                     std::chrono::seconds(120));

    Stats officeStart, officeLoad, coldShow, warmShow, warmOfficeStart;
    std::string coldTimeline, warmTimeline;
    platform::com::CoInitialize();
    for (int round = 0; round < rounds; ++round) {
        // The office alone: start until it takes the connection, then one load.
        for (bool useWarm : {false, true}) {
            platform::office::OfficeOptions options;
            if (useWarm) options.profileTemplate = warm.string();
            auto t0 = Clock::now();
            auto session = platform::office::OfficeSession::Start(options);
            auto t1 = Clock::now();
            (useWarm ? warmOfficeStart : officeStart).Add(Seconds(t0, t1));
            if (!useWarm) {
                auto deck = session->Open(pptx.string());
                officeLoad.Add(Seconds(t1, Clock::now()));
                deck->Close();
            }
            session->Quit();
        }
        // Through the automation server, cold then warm.
        platform::office::SetOfficeOptions(platform::office::OfficeOptions());
        if (double s = ToFirstSlide(pptx); s >= 0) coldShow.Add(s);
        coldTimeline += "round " + std::to_string(round + 1) + "\n" + g_timeline.Text();
        platform::office::OfficeOptions warmOptions;
        warmOptions.profileTemplate = warm.string();
        platform::office::SetOfficeOptions(warmOptions);
        if (double s = ToFirstSlide(pptx); s >= 0) warmShow.Add(s);
        warmTimeline += "round " + std::to_string(round + 1) + "\n" + g_timeline.Text();
        platform::office::SetOfficeOptions(platform::office::OfficeOptions());
    }
    platform::com::CoUninitialize();

    std::printf("\nslide show start, %d rounds, deck %s (3 slides)\n", rounds, pptx.filename().c_str());
    officeStart.Print("office start to connection, fresh profile");
    warmOfficeStart.Print("office start to connection, warm profile");
    officeLoad.Print("office load of the deck");
    coldShow.Print("Application created to first slide, fresh");
    warmShow.Print("Application created to first slide, warm");
    std::printf("\nwhere the time went, fresh profile (seconds from the Application's creation):\n%s",
                coldTimeline.c_str());
    std::printf("\nwarm profile:\n%s", warmTimeline.c_str());
    return 0;
}
