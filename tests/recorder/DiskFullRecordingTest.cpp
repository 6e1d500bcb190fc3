// The disk of the work folder fills during a recording of the stand-in container: the capture
// loop stops by itself, has the container stop as its Stop button would, notes why for the
// progress dialog, and what was recorded up to then is saved and decodes.

#include "RecorderTestSupport.h"

#include "common/RecordingNotices.h"
#include "recorder/Recorder.h"
#include "settings/RegSettings.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace recordertest;

namespace {

class DiskFullRecordingTest : public RecorderFixture {
protected:
    void SetUp() override {
        RecorderFixture::SetUp();
        TakeRecordingNotices();
        m_container = std::make_unique<TestContainer>(kWidth, kHeight);
        ASSERT_TRUE(m_container->Ok());
        ASSERT_TRUE(m_container->WaitUntilShown(Qt::red));
    }
    void TearDown() override {
        RecorderFixture::TearDown();
        m_container.reset();
        TakeRecordingNotices();
    }
    std::unique_ptr<TestContainer> m_container;
};

// Filled up (by another file) after a few passes: the next new picture finds no room.
TEST_F(DiskFullRecordingTest, TheRecordingStopsItselfAndWhatWasRecordedIsSaved) {
    testsupport::SmallDisk disk(WorkFolder(), 1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no small disk here: " << disk.Why();
    constexpr int kFillAt = 8;
    m_container->Publish();
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    m_container->onPass = [&](int pass) {
        m_container->Pane().SetColour(colours[pass % 4]);
        if (pass != kFillAt) return;
        std::ofstream filler(fs::path(WorkFolder()) / "filler", std::ios::binary);
        const std::vector<char> block(4096, 'x');
        while (filler.write(block.data(), block.size())) {}
    };
    CRecorder* recorder = CRecorder::GetInstance();
    recorder->StartOrResume();
    // Nobody stops it.
    ASSERT_TRUE(WaitForCaptureEnd());
    EXPECT_TRUE(m_container->errors.empty());
    EXPECT_EQ(m_container->slideShowEnds, 1);
    EXPECT_TRUE(TakeRecordingNotices().stoppedByWriteFailure);
    // It stopped soon after the disk filled: a changed picture every pass, one refused.
    EXPECT_LE(m_container->passes, kFillAt + 4);

    const std::string saved = SavedPath();
    EXPECT_EQ(saved, WorkFolder() + "/talk.avi");
    const VideoFacts facts = Probe(saved);
    ASSERT_TRUE(facts.ok);
    EXPECT_GE(facts.Length(), kFillAt - 1);
    const DecodedFrames decoded = Decode(saved, kWidth, kHeight, 5);
    ASSERT_TRUE(decoded.ok);
    ASSERT_GE(decoded.frames.size(), std::size_t(kFillAt - 1));
    EXPECT_TRUE(Near(decoded.At(0, kWidth / 2, kHeight / 2), Qt::red));
    fs::remove(fs::path(WorkFolder()) / "filler");
}

}   // namespace
