// The real ffmpeg converts recordings made by our own recorder code into each of the ten
// formats, with sound and without; the worker's failures keep the recording and leave no output.

#include "MediaProbe.h"
#include "TestRecording.h"

#include "convert/ConversionCommandLine.h"
#include "convert/ConvertWMVToX.h"
#include "common/RecordingState.h"
#include "platform/debug/DebugOutput.h"
#include "settings/RegSettings.h"
#include "support/FileContents.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace converttest;

struct FormatCase {
    const char* format;
    const char* extension;
    const char* formatName;   // ffprobe's format_name
    const char* majorBrand;   // for the ISO family; "" otherwise
    const char* videoCodec;
    const char* audioCodec;
    int sampleRate;   // expected for the output's sound; 0: the recording's
    int channels;
    bool mobileSize;   // 176x144: the only frame sizes of H.263 near the small end
};

constexpr FormatCase kFormats[] = {
    {"WMV", ".wmv", "asf", "", "msmpeg4v3", "wmav2", 0, 2, false},
    {"MPEG1", ".mpg", "mpeg", "", "mpeg1video", "mp2", 0, 2, false},
    {"MPEG2", ".mpg", "mpeg", "", "mpeg2video", "mp2", 0, 2, false},
    {"MP4", ".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "isom", "mpeg4", "aac", 0, 2, false},
    {"FLV", ".flv", "flv", "", "flv1", "mp3", 0, 2, false},
    {"3G2", ".3g2", "mov,mp4,m4a,3gp,3g2,mj2", "3g2a", "h263", "aac", 8000, 1, true},
    {"3GP", ".3gp", "mov,mp4,m4a,3gp,3g2,mj2", "3gp4", "h263", "aac", 8000, 1, true},
    {"SWF", ".swf", "swf", "", "flv1", "mp3", 0, 2, false},
    {"MOV", ".mov", "mov,mp4,m4a,3gp,3g2,mj2", "qt  ", "h264", "aac", 0, 2, false},
    {"ASF", ".asf", "asf", "", "msmpeg4v3", "wmav2", 0, 2, false},
};

int Distance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELMORA_REGISTRY", (m_dir / "registry.db").c_str(), 1);
        m_savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        g_recording.Reset();
    }
    void TearDown() override { setenv("PATH", m_savedPath.c_str(), 1); }

    std::string Record(const RecordingSpec& launch, const std::string& name) {
        const std::string path = (m_dir / name).string();
        std::string error;
        EXPECT_TRUE(MakeRecording(launch, path, &error)) << error;
        return path;
    }

    // The settings the wizard and the save leave behind for the worker.
    void Configure(const std::string& format, const std::string& recording, const std::string& output,
                   int frameRate = 25) {
        CRegSettings s;
        s.WriteString(kSectionFileProperties, "AVIFileName", recording);
        s.WriteString(kSectionAVSettings, "OutputFileName", output);
        s.WriteString(kSectionAVSettings, "OutputFormat", format);
        s.WriteNumber(kSectionAVSettings, "FrameRate", frameRate);
        s.WriteNumber(kSectionAVSettings, "BitRate", 128);
        s.WriteString(kSectionAVSettings, "AudioProperties", "44.1 kHz, stereo, 16-bit");
    }

    testsupport::TempDir m_dir;
    std::string m_savedPath;
};

// Decoded at the recording's rate from its first picture on (so a container of variable rate,
// which keeps no repeated pictures, and one whose clock starts late are seen as a viewer sees
// them), every frame shows the colour of its moment over the whole picture, for as long as the
// recording lasts. Frames within a frame and a half of a change of colour may show
// either side.
void ExpectPicturesFollowTheRecording(const std::string& path, const RecordingSpec& launch, const char* name) {
    testsupport::DecodeOptions options;
    options.fps = launch.frameRate;
    const testsupport::DecodedVideo video = testsupport::DecodeVideo(path, launch.width, launch.height, options);
    EXPECT_EQ(video.run.exitCode, 0) << name << video.run.err;
    const int frames = int(std::lround(launch.seconds * launch.frameRate));
    EXPECT_GE(int(video.frames.size()), frames - 2) << name;
    // Not longer than the recording (within a frame: with sound, the containers that time their
    // pictures in milliseconds decode to one more): ffmpeg, left to itself, ends a stream with as
    // many repeats of the last picture as it made of the ones before it (here 12 more).
    EXPECT_LE(int(video.frames.size()), frames + 1) << name;
    const double part = launch.seconds / double(launch.colours.size());
    const double margin = 1.5 / launch.frameRate;
    int checked = 0;
    for (int i = 0; i < int(video.frames.size()) && i < frames; ++i) {
        const double t = (i + 0.5) / launch.frameRate;
        const double inPart = std::fmod(t, part);
        if (inPart < margin || part - inPart < margin) continue;
        const QColor expected = ColourAt(launch, t);
        int worst = 0;
        for (int y = 0; y < launch.height; ++y)
            for (int x = 0; x < launch.width; ++x) {
                const std::uint8_t* p = video.Pixel(std::size_t(i), x, y);
                worst = std::max(worst, Distance(QColor(p[0], p[1], p[2]), expected));
            }
        EXPECT_LE(worst, 48) << name << " at " << t << " s: expected " << expected.name().toStdString();
        ++checked;
    }
    EXPECT_GE(checked, frames / 2) << name;
}

TEST_F(ConversionTest, EveryFormatWithAndWithoutSound) {
    for (bool sound : {true, false}) {
        for (const FormatCase& f : kFormats) {
            const std::string name = std::string(f.format) + (sound ? " with sound" : " without sound");
            RecordingSpec launch;
            launch.sound = sound;
            if (f.mobileSize) launch.width = 176, launch.height = 144;
            const std::string recording =
                Record(launch, std::string("rec-") + f.format + (sound ? "-s" : "-n") + ".avi");
            const std::string output =
                (m_dir / (std::string("out-") + f.format + (sound ? "-s" : "-n") + f.extension)).string();

            std::vector<int> reports;
            ASSERT_TRUE(ConvertWMVToX(recording, output, OutputFormatIndex(f.format), 25.0, 44100, 128,
                                      [&](int permille) { reports.push_back(permille); }))
                << name;

            const MediaFacts facts = ProbeMedia(output);
            ASSERT_TRUE(facts.ok) << name;
            EXPECT_EQ(facts.formatName, f.formatName) << name;
            if (*f.majorBrand) {
                EXPECT_EQ(facts.majorBrand, f.majorBrand) << name;
            }
            ASSERT_TRUE(facts.hasVideo) << name;
            EXPECT_EQ(facts.video.codec, f.videoCodec) << name;
            EXPECT_EQ(facts.video.width, launch.width) << name;
            EXPECT_EQ(facts.video.height, launch.height) << name;
            EXPECT_EQ(facts.hasAudio, sound) << name;
            if (sound) {
                EXPECT_EQ(facts.audio.codec, f.audioCodec) << name;
                EXPECT_EQ(facts.audio.sampleRate, f.sampleRate ? f.sampleRate : launch.sampleRate) << name;
                EXPECT_EQ(facts.audio.channels, f.channels) << name;
            }
            // ASF counts its preroll into the duration; SWF states none.
            if (facts.formatName != "swf") {
                EXPECT_NEAR(facts.duration, launch.seconds, 0.6) << name;
            }

            const testsupport::RunResult decoded = DecodeWhole(output);
            EXPECT_EQ(decoded.exitCode, 0) << name;
            EXPECT_EQ(decoded.err, "") << name;
            ExpectPicturesFollowTheRecording(output, launch, name.c_str());

            // The share done rises to the whole.
            ASSERT_FALSE(reports.empty()) << name;
            EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << name;
            EXPECT_EQ(reports.back(), 1000) << name;
        }
    }
}

TEST_F(ConversionTest, WorkerNumbersTheOutputAndDeletesTheRecordingAfterAGoodConversion) {
    const std::string recording = Record(RecordingSpec{}, "talk.avi");
    const fs::path outFolder = m_dir / "Out Folder";
    fs::create_directory(outFolder);
    std::ofstream(outFolder / "talk.mp4") << "an older video";
    Configure("mp4", recording, (outFolder / "talk.mp4").string());

    EXPECT_EQ(ConvertWMVTOXThread(nullptr), 1u);
    const std::string numbered = (outFolder / "talk1.mp4").string();
    EXPECT_EQ(CRegSettings().ReadString(kSectionAVSettings, "OutputFileName", ""), numbered);
    EXPECT_EQ(DecodeWhole(numbered).exitCode, 0);
    EXPECT_EQ(ProbeMedia(numbered).video.codec, "mpeg4");
    EXPECT_FALSE(fs::exists(recording)) << "DeleteIntermediateFile defaults to 1";
    EXPECT_EQ(testsupport::FileContents(outFolder / "talk.mp4"), "an older video");
}

TEST_F(ConversionTest, WorkerKeepsTheRecordingWhenToldTo) {
    const std::string recording = Record(RecordingSpec{}, "talk.avi");
    Configure("WMV", recording, (m_dir / "talk.wmv").string());
    CRegSettings().WriteNumber(kSectionPPTSettings, "DeleteIntermediateFile", 0);
    EXPECT_EQ(ConvertWMVTOXThread(nullptr), 1u);
    EXPECT_TRUE(fs::exists(recording));
    EXPECT_EQ(DecodeWhole((m_dir / "talk.wmv").string()).exitCode, 0);
}

// Every failure keeps the recording, leaves no output file behind, and says why.
TEST_F(ConversionTest, WorkerFailuresKeepTheRecordingAndLeaveNoOutput) {
    struct Case {
        const char* name;
        const char* format;
        const char* extension;
        std::function<void(ConversionTest&)> arrange;
        const char* debugText;
    };
    const fs::path noPrograms = m_dir / "no programs";
    fs::create_directory(noPrograms);
    const Case cases[] = {
        {"encoder missing", "MP4", ".mp4", [&](ConversionTest&) { setenv("PATH", noPrograms.c_str(), 1); },
         "CWaitDlg::ConvertWMVToX : CreateProcess() Fails with err code : 2"},
        // H.263 refuses 320x240: the encoder exits with an error and leaves an empty file.
        {"encoder fails, empty file left", "3GP", ".3gp", [](ConversionTest&) {}, "the encoder failed (exit status"},
        {"format outside the table", "MKV", ".mkv", [](ConversionTest&) {},
         "CWaitDlg::ConvertWMVTOXThread : Unknown output format \"MKV\""},
    };
    for (const Case& c : cases) {
        const std::string recording = Record(RecordingSpec{}, std::string("rec ") + c.name + ".avi");
        const std::string output = (m_dir / (std::string("out ") + c.name + c.extension)).string();
        Configure(c.format, recording, output);
        c.arrange(*this);
        platform::DebugCapture debug;
        EXPECT_EQ(ConvertWMVTOXThread(nullptr), 0u) << c.name;
        setenv("PATH", m_savedPath.c_str(), 1);
        EXPECT_TRUE(fs::exists(recording)) << c.name;
        EXPECT_FALSE(fs::exists(output)) << c.name;
        EXPECT_TRUE(debug.Contains(c.debugText)) << c.name << "\n" << debug.Text();
        EXPECT_TRUE(debug.Contains("CWaitDlg::OnDialogEnd():- ConvertWMVToX() Failed\n")) << c.name;
    }
}

// An encoder in the current folder is never taken for the one on PATH or beside the program.
TEST_F(ConversionTest, EncoderInTheCurrentFolderIsNotRun) {
    const std::string recording = Record(RecordingSpec{}, "talk.avi");
    const fs::path work = m_dir / "cwd";
    fs::create_directory(work);
    const fs::path fake = work / "ffmpeg";
    std::ofstream(fake) << "#!/bin/sh\ntouch '" << (m_dir / "fake ran").string() << "'\n";
    fs::permissions(fake, fs::perms::owner_all);
    const fs::path before = fs::current_path();
    fs::current_path(work);
    setenv("PATH", (m_dir / "empty").c_str(), 1);
    Configure("MP4", recording, (m_dir / "talk.mp4").string());
    EXPECT_EQ(ConvertWMVTOXThread(nullptr), 0u);
    fs::current_path(before);
    EXPECT_FALSE(fs::exists(m_dir / "fake ran"));
    EXPECT_TRUE(fs::exists(recording));
}

TEST_F(ConversionTest, RecordingLength) {
    RecordingSpec launch;
    launch.seconds = 3.0;
    const std::string withSound = Record(launch, "s.avi");
    EXPECT_NEAR(double(RecordingLengthMicroseconds(withSound)), 3e6, 0.05e6);
    launch.sound = false;
    const std::string silent = Record(launch, "n.avi");
    EXPECT_NEAR(double(RecordingLengthMicroseconds(silent)), 3e6, 0.05e6);
    EXPECT_EQ(RecordingLengthMicroseconds((m_dir / "none.avi").string()), 0);

    // The picture's own length, exactly: 75 positions at 25 fps.
    EXPECT_EQ(VideoLengthMicroseconds(withSound), 3000000);
    EXPECT_EQ(VideoLengthMicroseconds((m_dir / "none.avi").string()), 0);
    const std::vector<std::pair<std::int64_t, std::string>> options = {
        {0, ""}, {-5, ""}, {1, "0.000001"}, {3000000, "3.000000"}, {60066666, "60.066666"}};
    for (const auto& [us, text] : options) EXPECT_EQ(DurationOption(us), text) << us;

    // The worker's arguments: the tabled line as it splits, the length before the output's name.
    const std::string out = (m_dir / "out.mp4").string();
    std::vector<std::string> expected =
        SplitCommandLine(BuildConversionCommandLine(withSound, out, OutputFormatIndex("MP4"), 25.0, 44100, 128));
    expected.insert(expected.end() - 1, {"-t", "3.000000"});
    EXPECT_EQ(ConversionArguments(withSound, out, OutputFormatIndex("MP4"), 25.0, 44100, 128), expected);
    EXPECT_TRUE(ConversionArguments(withSound, out, 0, 25.0, 44100, 128).empty());
}

}   // namespace
