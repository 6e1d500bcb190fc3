// The frame clock: a recording holds as many positions as its length at the stream's rate, and a
// change on the screen lands on the position the clock gives its time, at rates that divide 1000
// and at rates that do not.

#include "RecorderTestSupport.h"

#include "recorder/Recorder.h"
#include "settings/RegSettings.h"
#include "support/MediaReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using namespace recordertest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSmallWidth = 160, kSmallHeight = 120;   // 20 s of frames, decoded whole, stay small
constexpr int kRecordMs = 20000;
constexpr int kChangeEveryMs = 2000;

class FrameClockTest : public RecorderFixture, public ::testing::WithParamInterface<int> {};

double MsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

TEST_P(FrameClockTest, PositionsAndChangesFollowTheClock) {
    const int rate = GetParam();
    CRegSettings().WriteNumber(kSectionAVSettings, "FrameRate", rate);
    TestContainer container(kSmallWidth, kSmallHeight);
    ASSERT_TRUE(container.Ok());
    ASSERT_TRUE(container.WaitUntilShown(Qt::red));
    container.Publish();

    Clock::time_point firstPass;
    std::vector<Clock::time_point> passTimes;   // when each pass's message arrived
    container.onPass = [&](int pass) {
        if (pass == 1) firstPass = Clock::now();
        passTimes.push_back(Clock::now());
    };
    CRecorder* recorder = CRecorder::GetInstance();
    recorder->StartOrResume();
    ASSERT_TRUE(PumpUntil([&] { return container.passes >= 1; }));
    // The first pass grabbed position 0 at the start and posted when position 1 began.
    const double frameMs = 1000.0 / rate;
    const Clock::time_point start =
        firstPass - std::chrono::microseconds(static_cast<long long>(frameMs * 1000));

    // A slide change every 2 s: blue and green in turn. Each is on the screen some time between
    // the request and the read-back.
    struct Change {
        QColor colour;
        double fromMs, toMs;   // recording time
    };
    std::vector<Change> changes;
    for (int at = kChangeEveryMs; at < kRecordMs; at += kChangeEveryMs) {
        Pump(std::max(0, int(at - MsBetween(start, Clock::now()))));
        const QColor colour = changes.size() % 2 ? Qt::green : Qt::blue;
        const double from = MsBetween(start, Clock::now());
        container.Pane().SetColour(colour);
        ASSERT_TRUE(container.WaitUntilShown(colour, 1000));
        changes.push_back({colour, from, MsBetween(start, Clock::now())});
    }
    Pump(std::max(0, int(kRecordMs - MsBetween(start, Clock::now()))));
    const double stopMs = MsBetween(start, Clock::now());
    recorder->StopRecording();
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(container.errors.empty());

    const VideoFacts facts = Probe(SavedPath());
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.frameRate, std::to_string(rate) + "/1");
    // Every pass that began before the stop took its position.
    const std::int64_t expected = std::int64_t(std::ceil(stopMs * rate / 1000.0));
    EXPECT_NEAR(double(facts.Length()), double(expected), 1.0) << "recorded for " << stopMs << " ms";
    EXPECT_NEAR(double(facts.Length()), double(kRecordMs / 1000 * rate), 2.0);

    // Each stored picture once, with its stream position.
    const testsupport::DecodedVideo decoded = testsupport::DecodeVideo(SavedPath(), kSmallWidth, kSmallHeight);
    ASSERT_EQ(decoded.run.exitCode, 0) << decoded.run.err;
    ASSERT_EQ(decoded.frames.size(), decoded.positions.size());
    auto centre = [&](std::size_t frame) {
        const std::uint8_t* p = decoded.frames[frame].data() + (std::size_t(kSmallHeight / 2) * kSmallWidth + kSmallWidth / 2) * 3;
        return QColor(p[0], p[1], p[2]);
    };
    // The first position that shows each change is the first pass after the change reached the
    // screen, within one frame.
    std::size_t searchFrom = 0;
    for (const Change& change : changes) {
        std::size_t shown = searchFrom;
        while (shown < decoded.frames.size() && !Near(centre(shown), change.colour)) ++shown;
        ASSERT_LT(shown, decoded.frames.size()) << "the change at " << change.fromMs << " ms is not in the recording";
        const double position = double(decoded.positions[shown]);
        const double earliest = std::ceil(change.fromMs * rate / 1000.0) - 1;
        // A pass that began after the change was on the screen shows it: the one after the
        // first pass whose message came after that (passes may come late on a loaded machine,
        // and the positions they skip stay empty).
        double latest = std::ceil(change.toMs * rate / 1000.0) + 1;
        int after = 0;
        for (const auto& t : passTimes)
            if (MsBetween(start, t) > change.toMs && ++after == 2) {
                latest = std::max(latest, std::ceil(MsBetween(start, t) * rate / 1000.0) + 1);
                break;
            }
        EXPECT_GE(position, earliest) << "change at " << change.fromMs << " ms";
        EXPECT_LE(position, latest) << "change at " << change.fromMs << " to " << change.toMs << " ms";
        searchFrom = shown;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameClockTest, ::testing::Values(30, 25, 29),
                         [](const ::testing::TestParamInfo<int>& test) { return std::to_string(test.param) + "fps"; });

}  // namespace
