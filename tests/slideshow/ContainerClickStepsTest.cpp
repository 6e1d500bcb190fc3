// Click effects in the container: every N seconds the bullets and the flying box come by
// themselves at their moments, the recorder learns each step's moment, and the show ends by
// itself at its length; by hand nothing comes by itself.

#include "ContainerShowFixture.h"

#include "common/RecordingState.h"
#include "common/UnattendedRun.h"
#include "recorder/Recorder.h"
#include "resources/Resources.h"
#include "settings/RegSettings.h"
#include "slideshow/ContainerToolBar.h"
#include "support/ClickStepsDeck.h"

#include <QElapsedTimer>

namespace {

using namespace slideshowtest;
namespace fs = std::filesystem;

constexpr int kFps = 10;

class ContainerClickStepsTest : public ContainerShowTest {
public:
    static void SetUpTestSuite() {
        ContainerShowTest::SetUpTestSuite();
        s_steps = testsupport::BuildClickStepsDeck(s_decks->Path(), "steps.pptx");
    }

protected:
    // The saved recording, one frame per position.
    testsupport::DecodedVideo Saved() {
        EXPECT_TRUE(CRecorder::WaitForCaptureThreads(120000));
        EXPECT_TRUE(watcher.Boxes().empty()) << (watcher.Boxes().empty() ? "" : watcher.Texts()[0]);
        const std::string saved = CRegSettings().ReadString(kSectionAVSettings, "OutputFileName", "");
        EXPECT_TRUE(fs::is_regular_file(saved)) << saved;
        testsupport::DecodeOptions options;
        options.fps = kFps;
        return testsupport::DecodeVideo(saved, testsupport::kStepsWidth, testsupport::kStepsHeight, options);
    }

    static fs::path s_steps;
};

fs::path ContainerClickStepsTest::s_steps;

struct StepMark {
    int slide, step;
    double seconds;
};

TEST_F(ContainerClickStepsTest, EveryNSecondsTheStepsComeByThemselvesAndTheShowEnds) {
    ASSERT_FALSE(s_steps.empty()) << "could not build the deck";
    CRegSettings().WriteNumber(kSectionAVSettings, "FrameRate", kFps);
    constexpr double kSeconds = 4.0;
    std::vector<StepMark> marks;
    double told = -1;
    UnattendedRun run;
    run.onShowPrepared = [&](int, double seconds) { told = seconds; };
    run.onClickStepShown = [&](int slide, int step, double seconds) { marks.push_back({slide, step, seconds}); };
    InstallUnattendedRun(&run);
    auto dialog = Make(s_steps, 2, testsupport::kStepsWidth, testsupport::kStepsHeight, true, float(kSeconds));
    // Nobody presses anything: the dialog ends when the show has (a show still running after
    // 45 s is a failure, and the script then closes the dialog).
    auto script = ScriptFor(*dialog);
    script->Then(
        "the show ends by itself", [] { return false; }, [] {}, 45000);
    QElapsedTimer shown;
    shown.start();
    script->Start();
    dialog->DoModal();
    InstallUnattendedRun(nullptr);
    EXPECT_LT(shown.elapsed(), 60000);
    EXPECT_NEAR(told, 3 * kSeconds, 1e-3) << "the length told counts the steps";

    // Each step where the rule puts it, a little later at most (the next pass or timer).
    const StepMark expected[] = {
        {1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {2, 1, kSeconds + testsupport::kStepsTransitionSeconds}};
    ASSERT_EQ(marks.size(), std::size(expected));
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].slide, expected[i].slide) << i;
        EXPECT_EQ(marks[i].step, expected[i].step) << i;
        EXPECT_GE(marks[i].seconds, expected[i].seconds - 1e-3) << i;
        EXPECT_LT(marks[i].seconds, expected[i].seconds + (i == 3 ? 0.6 : 1.0 / kFps)) << i;
    }

    const auto video = Saved();
    ASSERT_EQ(video.run.exitCode, 0) << video.run.err;
    std::string timeline;
    const auto problems = testsupport::CheckSteppedRecording(video, kFps, kSeconds, &timeline);
    SCOPED_TRACE("one letter a frame: " + timeline);
    for (const auto& problem : problems) ADD_FAILURE() << problem;
}

// By hand nothing comes by itself: past the slide's own time no bullet has come; Next goes on
// to the next slide, as it always has.
TEST_F(ContainerClickStepsTest, ByHandNoBulletComesByItself) {
    ASSERT_FALSE(s_steps.empty()) << "could not build the deck";
    CRegSettings().WriteNumber(kSectionAVSettings, "FrameRate", kFps);
    auto dialog = Make(s_steps, 3, testsupport::kStepsWidth, testsupport::kStepsHeight, true);
    double nextAt = -1;
    QElapsedTimer waited;
    auto script = ScriptFor(*dialog);
    script
        ->Then(
            "recording", [&] { return Settled(*dialog) && g_recording.RecordedMilliseconds.load() > 0; },
            [&] { waited.start(); })
        .Then(
            "longer than a slide's own time", [&] { return waited.elapsed() >= 3500; },
            [&] {
                nextAt = g_recording.RecordedMilliseconds.load() / 1000.0;
                dialog->ToolBar()->ClickButton(resources::ID_BTN_NEXTSLIDE);
                waited.restart();
            })
        .Then(
            "a while after Next", [&] { return waited.elapsed() >= 1000; },
            [&] { dialog->ToolBar()->ClickButton(resources::ID_BTN_STOP); });
    script->Start();
    dialog->DoModal();
    EXPECT_TRUE(script->Finished());

    const auto video = Saved();
    ASSERT_EQ(video.run.exitCode, 0) << video.run.err;
    std::string timeline;
    bool movedOn = false;
    for (std::size_t f = 0; f < video.frames.size(); ++f) {
        const testsupport::StepsFrame seen = testsupport::ClassifyStepsFrame(video.frames[f]);
        timeline += seen.Letter();
        const double t = double(f) / kFps;
        if (f < 2 && seen.kind == testsupport::StepsFrame::Kind::Other) continue;   // the office's first blank
        if (t < nextAt) {
            EXPECT_EQ(seen.kind, testsupport::StepsFrame::Kind::Bullets) << "frame " << f;
            EXPECT_EQ(seen.bullets, 0) << "frame " << f << ": a bullet came by itself";
        }
        movedOn = movedOn || seen.kind == testsupport::StepsFrame::Kind::Wipe;
    }
    SCOPED_TRACE("one letter a frame: " + timeline);
    EXPECT_GE(nextAt, 3.0);
    EXPECT_TRUE(movedOn) << "Next did not go on";
}

}   // namespace

int main(int argc, char** argv) { return slideshowtest::RunContainerShowTests(argc, argv); }
