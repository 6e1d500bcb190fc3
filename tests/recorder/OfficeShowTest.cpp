// A recording of a real LibreOffice Impress show: the show runs through the program's own
// automation server, its window is taken into the container stand-in's slide show pane, as the
// container does, and the recorded frames show the slides, each filling the picture.

#include "RecorderTestSupport.h"

#include "platform/com/Com.h"
#include "platform/office/OfficeAutomationServer.h"
#include "recorder/Recorder.h"
#include "OfficeTestSupport.h"
#include "support/Office.h"
#include "support/Wait.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace recordertest;
using namespace platform::com;

namespace {

constexpr std::uint32_t kRed = 0xC00000, kGreen = 0x00A000, kBlue = 0x0000C0;

QColor Colour(std::uint32_t rgb) { return QColor(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)); }

// The slide whose colour fills the whole frame (its centre and near its four corners), or -1.
int SlideShown(const DecodedFrames& decoded, std::size_t frame, const std::vector<std::uint32_t>& slides) {
    for (std::size_t s = 0; s < slides.size(); ++s) {
        bool everywhere = true;
        for (auto [fx, fy] : {std::pair{0.5, 0.5}, {0.04, 0.04}, {0.96, 0.04}, {0.04, 0.96}, {0.96, 0.96}})
            everywhere = everywhere && Near(decoded.At(frame, int(fx * decoded.width), int(fy * decoded.height)),
                                            Colour(slides[s]), 30);
        if (everywhere) return int(s);
    }
    return -1;
}

class OfficeShowTest : public RecorderFixture {
protected:
    void SetUp() override {
        RecorderFixture::SetUp();
        ASSERT_TRUE(platform::office::RegisterOfficeAutomationServer());
        CoInitialize();
    }
    void TearDown() override {
        show.End();
        CoUninitialize();
        RecorderFixture::TearDown();
    }

    officetest::OfficeShow show;
};

TEST_F(OfficeShowTest, RecordsTheSlidesOfARealShow) {
    const std::vector<std::uint32_t> slides = {kRed, kGreen, kBlue};
    // The manual capture mode: slides advance by Next only.
    const std::filesystem::path deck = testsupport::BuildSolidDeck(m_temp->Path(), "colours.pptx", slides);
    ASSERT_FALSE(deck.empty()) << "could not build the deck";
    TestContainer container(kWidth, kHeight);
    ASSERT_TRUE(container.Ok());
    ASSERT_TRUE(container.WaitUntilShown(Qt::red));

    ASSERT_TRUE(show.app.CreateDispatch("PowerPoint.Application"));
    ASSERT_NO_FATAL_FAILURE(show.Prepare(deck, 3));
    ASSERT_NO_FATAL_FAILURE(show.Run(3));

    testsupport::XSession x;
    std::optional<testsupport::ScreenWindow> shown;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (shown = x.FindWindowByClass("ScreenClass")) && shown->viewable; }))
        << "the show window did not appear";
    x.TakeIn(xcb_window_t(container.SlideShowHandle()), shown->id, kWidth, kHeight);
    // Each slide is on the screen in the pane before the recording counts on it.
    auto paneShows = [&](std::uint32_t colour) {
        return testsupport::WaitFor([&] {
            auto pane = x.Describe(xcb_window_t(container.SlideShowHandle()));
            if (!pane) return false;
            for (auto [fx, fy] : {std::pair{0.5, 0.5}, {0.04, 0.04}, {0.96, 0.96}}) {
                std::uint32_t rgb = 0;
                if (!x.ScreenPixel(pane->x + int(fx * kWidth), pane->y + int(fy * kHeight), rgb) ||
                    !testsupport::ColourNear(rgb, colour, 30))
                    return false;
            }
            return true;
        });
    };
    ASSERT_TRUE(paneShows(kRed)) << "the first slide is not in the pane";

    container.Publish();
    CRecorder* recorder = CRecorder::GetInstance();
    recorder->StartOrResume();
    for (std::size_t s = 0; s < slides.size(); ++s) {
        if (s > 0) {
            show.view.Next();
            ASSERT_TRUE(paneShows(slides[s])) << "slide " << s + 1 << " is not in the pane";
        }
        // Some frames of each slide (the capture runs at 5 frames a second).
        const int until = container.passes + 5;
        ASSERT_TRUE(PumpUntil([&] { return container.passes >= until; }));
    }
    recorder->StopRecording();
    ASSERT_TRUE(WaitForCaptureEnd());
    x.HandBack(shown->id);   // before the pane goes, as the container does

    EXPECT_TRUE(container.errors.empty());
    const std::string saved = SavedPath();
    const VideoFacts facts = Probe(saved);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.width, kWidth);
    EXPECT_EQ(facts.height, kHeight);
    const DecodedFrames decoded = Decode(saved, kWidth, kHeight, 5);
    ASSERT_TRUE(decoded.ok);
    // Every slide fills the picture for a while, in the deck's order; between them nothing else.
    std::vector<int> order;
    for (std::size_t i = 0; i < decoded.frames.size(); ++i) {
        const int s = SlideShown(decoded, i, slides);
        if (s >= 0 && (order.empty() || order.back() != s)) order.push_back(s);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}   // namespace
