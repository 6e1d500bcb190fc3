// Chapters and speaker notes: the texts we hand ffmpeg, and what ffprobe then reads back from
// real MP4, MOV and MKV files.

#include "SlideMarks.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmorabatch;
namespace fs = std::filesystem;

namespace {

// Runs one command and hands back its standard output. A non-zero exit is recorded as a failure
// with the tool's error text but doesn't stop the test, so callers go on with whatever output
// there was.
std::string Tool(const std::vector<std::string>& arguments) {
    testsupport::RunResult run = testsupport::Run(arguments);
    EXPECT_EQ(run.exitCode, 0) << arguments.front() << ": " << run.err;
    return run.out;
}

// Slide number, start in seconds, notes. A mark has no end of its own: it lasts until the next one
// starts, and the last until the length passed along with the marks. The empty notes and the blank
// line inside the third are cases the tests below rely on.
const std::vector<SlideMark> kMarks{{1, 0.0, "Welcome, everyone."}, {2, 2.5, ""}, {3, 4.04, "Questions?\n\nThank you"}};

}   // namespace

TEST(SlideMarks, ChapterFileAndSubtitleText) {
    // With a time base of 1/1000, seconds become milliseconds: 4.04 gives 4040, which both ends
    // slide 2 and starts slide 3.
    EXPECT_EQ(ChapterMetadata(kMarks, 6.0),
              ";FFMETADATA1\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2500\ntitle=Slide 1\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2500\nEND=4040\ntitle=Slide 2\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=4040\nEND=6000\ntitle=Slide 3\n");
    // Slide 2 has no notes, so it gets no cue and slide 3's cue is numbered 2. The blank line in
    // slide 3's notes goes, since in SubRip a blank line ends the cue.
    EXPECT_EQ(SubRipSubtitles(kMarks, 6.0),
              "1\n00:00:00,000 --> 00:00:02,500\nWelcome, everyone.\n\n"
              "2\n00:00:04,040 --> 00:00:06,000\nQuestions?\nThank you\n\n");
    // A show that outlasts the video's end still closes its last chapter.
    EXPECT_NE(ChapterMetadata({{1, 7.0, ""}}, 6.0).find("START=7000\nEND=7000"), std::string::npos);
    // 3661.5 s is 1 h, 1 min and 1.5 s, so this checks the carry into minutes and hours.
    EXPECT_EQ(SubRipSubtitles({{1, 3661.5, "late"}}, 3700), "1\n01:01:01,500 --> 01:01:40,000\nlate\n\n");
}

TEST(SlideMarks, FfprobeReadsChaptersAndNotesFromEachContainer) {
    for (const char* extension : {".mp4", ".mov", ".mkv"}) {
        testsupport::TempDir dir;
        const fs::path video = dir / (std::string("talk") + extension);
        // Picture and sound both last 6 seconds, the length given to AddSlideMarks below.
        Tool({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=6", "-f",
              "lavfi", "-i", "sine=duration=6", "-c:v", "mpeg4", "-c:a", "aac", video.string()});
        std::string error;
        ASSERT_TRUE(AddSlideMarks(video, kMarks, 6.0, true, true, &error)) << extension << ": " << error;

        std::string chapters =
            Tool({"ffprobe", "-v", "error", "-show_entries", "chapter=start_time,end_time:chapter_tags=title", "-of",
                  "csv=p=0", video.string()});
        EXPECT_NE(chapters.find("0.000000,2.500000,Slide 1"), std::string::npos) << extension << "\n" << chapters;
        EXPECT_NE(chapters.find("2.500000,4.040000,Slide 2"), std::string::npos) << extension << "\n" << chapters;
        EXPECT_NE(chapters.find("4.040000,6.000000,Slide 3"), std::string::npos) << extension << "\n" << chapters;

        std::string streams =
            Tool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", video.string()});
        // MP4 and MOV carry their chapter titles in a text track of their own ("data").
        EXPECT_TRUE(streams.starts_with("video\naudio\nsubtitle\n")) << extension << "\n" << streams;
        // Converts whichever subtitle codec the container holds back to SubRip on standard output,
        // so one set of expected texts serves all three.
        std::string notes =
            Tool({"ffmpeg", "-nostdin", "-v", "error", "-i", video.string(), "-map", "0:s", "-f", "srt", "-"});
        // The expected texts use bare newlines, so carriage returns must go before the search.
        std::erase(notes, '\r');
        EXPECT_NE(notes.find("00:00:00,000 --> 00:00:02,500\nWelcome, everyone."), std::string::npos) << notes;
        EXPECT_NE(notes.find("00:00:04,040 --> 00:00:06,000\nQuestions?\nThank you"), std::string::npos) << notes;
        // The streams were copied, not encoded again: the whole file still decodes cleanly.
        Tool({"ffmpeg", "-nostdin", "-v", "error", "-i", video.string(), "-f", "null", "-"});
    }
}

TEST(SlideMarks, FormatsWithoutChaptersAreRefusedAndLeftAlone) {
    testsupport::TempDir dir;
    const fs::path video = dir / "talk.avi";
    Tool({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-c:v",
          "mpeg4", video.string()});
    // Taken before the call, to compare with the size after the refusal.
    const auto size = fs::file_size(video);
    std::string error;
    EXPECT_FALSE(AddSlideMarks(video, kMarks, 1.0, true, false, &error));
    EXPECT_NE(error.find("MP4, MOV or MKV"), std::string::npos);
    EXPECT_EQ(fs::file_size(video), size);
}
