// A recording whose program is killed: the raw capture is never closed, and still decodes to
// all but its last second, also when the picture never changed after its first frame.

#include "RecorderTestSupport.h"

#include "common/WorkFolder.h"
#include "platform/process/ChildProcess.h"
#include "recorder/Recorder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace recordertest;
namespace fs = std::filesystem;

namespace recordertest {

// The killed program: records the stand-in container, says so, and records until it is killed.
int RecordUntilKilled() {
    TestContainer container(RecorderFixture::kWidthForHelpers, RecorderFixture::kHeightForHelpers);
    if (!container.Ok() || !container.WaitUntilShown(Qt::red)) return 2;
    container.Publish();
    CRecorder::GetInstance()->StartOrResume();
    bool announced = false;
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!announced && container.passes >= 1) {
            // Its files are in a private folder of its own: the test is told where.
            std::printf("RECORDING %s\n", CRecorder::GetInstance()->m_strVideoPath.c_str());
            std::fflush(stdout);
            announced = true;
        }
    }
}

}   // namespace recordertest

namespace {

class KilledRecordingTest : public RecorderFixture {};

TEST_F(KilledRecordingTest, TenStillSecondsKeepAtLeastNine) {
    platform::ProcessLaunch launch;
    launch.program = fs::read_symlink("/proc/self/exe");
    launch.environment = {{kKillHelperVariable, "1"}};
    platform::ChildProcess helper(launch);
    const auto line = helper.ReadLine(std::chrono::seconds(60));
    const std::string announcement = "RECORDING ";
    ASSERT_TRUE(line && line->rfind(announcement, 0) == 0) << (line ? *line : "no line");
    Pump(10000);
    helper.Kill();
    helper.Wait(std::chrono::seconds(30));

    const std::string raw = line->substr(announcement.size());
    EXPECT_EQ(fs::path(raw).filename(), kRawCaptureFileName);
    ASSERT_TRUE(fs::exists(raw));
    const DecodedFrames decoded = Decode(raw, kWidthForHelpers, kHeightForHelpers, 5);
    ASSERT_TRUE(decoded.ok);
    EXPECT_GE(decoded.frames.size(), 9u * 5u) << "the killed recording keeps " << decoded.frames.size() / 5.0 << " s";
    for (std::size_t i = 0; i < decoded.frames.size(); ++i)
        EXPECT_TRUE(Near(decoded.At(i, kWidthForHelpers / 2, kHeightForHelpers / 2), Qt::red)) << "frame " << i;
}

}   // namespace
