// The compressor chosen on the settings page for AVI output is the one that records: the page
// builds the compressor list, Finish stores the choice, and the AVI writer then finds it there.
// Read back from the recorded file: the stream header's handler code, the codec ffprobe sees,
// and every decoded frame.

#include "WizardTestSupport.h"

#include "CodecExpectations.h"
#include "TestFrames.h"

#include "platform/avi/Avi.h"
#include "support/MediaReaders.h"
#include "recorder/AviFile.h"
#include "common/RecordingState.h"
#include "settings/CompressorList.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace {

namespace avi = platform::avi;

constexpr int kWidth = 320, kHeight = 240;

std::uint32_t HandlerOf(const std::string& description) {
    for (int i = 0; CompressorList && i < CompressorList->count; ++i)
        if (description == CompressorList->records[i].szDescription) return CompressorList->records[i].fccHandler;
    return 0;
}

TEST(CompressorRecording, TheChosenCompressorRecordsAndNamesItselfInTheStreamHeader) {
    const char* const chosen[] = {"Motion JPEG (MJPG)", "MS-MPEG-4 Video V2 (MP42)", "H.264 / AVC Video, x264 (H264)",
                                  "FFmpeg Huffyuv variant, YUV 4:2:0 (FFVH)", "Zip Motion Blocks Video (ZMBV)"};
    for (const char* description : chosen) {
        wizardtest::SheetFixture f;
        f.ToAVSettings();
        CAVSettingPage& page = f.Sheet().AVSettingPage();
        QComboBox* codecs = page.Item<QComboBox>(1022);
        const int index = codecs->findText(description);
        ASSERT_GE(index, 0) << description << " is not offered";
        codecs->setCurrentIndex(index);
        QComboBox* sizes = page.Item<QComboBox>(1014);
        sizes->setCurrentIndex(sizes->findText("320x240"));
        f.Press(QWizard::NextButton);
        f.Press(QWizard::NextButton);
        ASSERT_EQ(f.CurrentIndex(), 4);
        ASSERT_TRUE(f.Sheet().validateCurrentPage());
        f.Sheet().FilePropPage().SaveSettings();
        page.SaveSettings();
        f.Sheet().PPTSettingPage().SaveSettings();
        f.Sheet().FinishPage().SaveSettings();

        const std::uint32_t handler = HandlerOf(description);
        ASSERT_NE(handler, 0u);
        const auto* expected = testsupport::ExpectationFor(handler);
        ASSERT_NE(expected, nullptr) << description;

        // The recording, as the capture thread makes it, while the page (and its list) lives.
        g_recording.CurrentFrameRate = 5;
        g_recording.CurrentQuality = 80;
        const std::string path = (f.dir / "~Record.avi").string();
        std::vector<std::unique_ptr<platform::DibSection>> frames;
        {
            CAviFile writer;
            ASSERT_EQ(writer.Initialise(path, page.ResolutionWidth(), page.ResolutionHeight()), 0) << description;
            for (int k = 0; k < 4; ++k) {
                frames.push_back(std::make_unique<platform::DibSection>());
                frames.back()->Create(kWidth, kHeight);
                testsupport::PaintTestFrame(*frames.back(), k);
                ASSERT_EQ(writer.AppendNewFrame(*frames.back(), std::uint32_t(k)), 0) << description << " frame " << k;
            }
            writer.ReleaseMemory();
        }
        const auto header = testsupport::ReadStoredStreamHeader(path);
        ASSERT_TRUE(header.found) << description;
        EXPECT_EQ(header.fccHandler, handler) << description << ": " << avi::FourCCToString(header.fccHandler);
        auto stream = testsupport::ProbeStream(path);
        EXPECT_EQ(stream["codec_name"], expected->codecName) << description;
        EXPECT_EQ(stream["width"], "320");
        EXPECT_EQ(stream["height"], "240");
        const auto decoded = testsupport::DecodeVideo(path, kWidth, kHeight);
        ASSERT_EQ(decoded.frames.size(), 4u) << description << ": " << decoded.run.err;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(testsupport::CheckTestFrame(decoded.frames[std::size_t(k)], kWidth, kHeight, k, 40), "")
                << description << " frame " << k;
    }
}

}   // namespace
