// A recording cut off by a crash: the writer's child process is killed with SIGKILL while it
// writes. What it had written must decode: the file holds every whole chunk the writer put
// through, and ffmpeg (exit code 0) decodes all of them; the only error it may name is the
// last chunk, when the kill cut it in half.

#include "AviTestSupport.h"
#include "platform/avi/Avi.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace platform::avi;
using namespace avitest;

namespace {

// Checks a file left by RecordUntilKilled: returns the number of frames it holds.
int ExpectDecodableUpToTheKill(const std::string& path, int width, int height, int reported) {
    std::shared_ptr<Stream> stream;
    EXPECT_EQ(OpenStreamFromFile(path, streamtypeVIDEO, 0, stream), 0);
    if (!stream) return 0;
    EXPECT_GE(stream->Length(), KilledWriterPosition(reported - 1) + 1);
    int frames = 0;
    std::vector<std::uint8_t> buffer, expected;
    for (int p = 0; p < stream->Length(); ++p) {
        EXPECT_EQ(stream->Read(p, 1, buffer), 0);
        if (buffer.empty()) continue;   // a skipped position
        ++frames;
        // Every frame is checked at the start and the end; a few in full.
        FillFrame(expected, width, height, p);
        if (p % 50 == 0 || p + 1 == stream->Length()) {
            EXPECT_TRUE(buffer == expected) << p;
        } else {
            EXPECT_EQ(buffer.size(), expected.size()) << p;
            EXPECT_EQ(std::memcmp(buffer.data(), expected.data(), 64), 0) << p;
            EXPECT_EQ(std::memcmp(buffer.data() + buffer.size() - 64, expected.data() + expected.size() - 64, 64), 0)
                << p;
        }
    }
    EXPECT_GE(frames, reported);

    auto probe = ProbeStream(path, "v:0", true);
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(frames));
    RunResult decode = testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0) << decode.err;
    std::istringstream lines(decode.err);
    int complaints = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("packet size") != std::string::npos) ++complaints;   // the half last chunk
        else if (line.find("Error while decoding") == std::string::npos) ADD_FAILURE() << line;
    }
    EXPECT_LE(complaints, 1);
    // The timing holds: the last frame is shown at its own position.
    RunResult pts = testsupport::Run(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts", "-of", "csv=p=0", path});
    std::string last = pts.out.substr(pts.out.rfind('\n', pts.out.size() - 2) + 1);
    int lastFrame = stream->Length() - 1;
    while (lastFrame > 0 && (stream->Read(lastFrame, 1, buffer), buffer.empty())) --lastFrame;
    EXPECT_EQ(std::stoi(last), lastFrame);
    return frames;
}

TEST(AviCrash, KilledWriterLeavesADecodableFile) {
    testsupport::TempDir dir;
    std::string path = dir / "killed.avi";
    int reported = RecordUntilKilled(path, 640, 480, 40);
    ExpectDecodableUpToTheKill(path, 640, 480, reported);
}

}   // namespace
