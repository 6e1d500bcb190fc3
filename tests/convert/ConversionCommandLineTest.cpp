// The encoder's command line of every format, character for character, and the split of a line
// back into its arguments.

#include "convert/ConversionCommandLine.h"
#include "convert/ConversionProgress.h"
#include "convert/ConvertWMVToX.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kIn = "C:\\App\\Temp\\talk.avi";

struct LineCase {
    const char* name;
    int index;
    double frameRate;
    std::int32_t sampleRate;
    std::int32_t bitRate;
    const char* output;
    const char* expected;
};

TEST(ConversionCommandLine, EachFormatPieceByPiece) {
    const LineCase cases[] = {
        {"MP4 example", 4, 5, 44100, 128, "E:\\Out\\talk.mp4",
         "ffmpeg -y -i \"C:\\App\\Temp\\talk.avi\" -vcodec mpeg4  -r 5.00 -b 2496k -g 15 -f mp4  -ab 128k "
         "\"E:\\Out\\talk.mp4\""},
        {"WMV example", 1, 5, 44100, 128, "E:\\Out\\talk.wmv",
         "ffmpeg -y -i \"C:\\App\\Temp\\talk.avi\" -r 5.00  -b 2496k -g 15  -ab 128k \"E:\\Out\\talk.wmv\""},
        {"MPEG1: fixed 224k, no bit rate option", 2, 25, 44100, 320, "o.mpg",
         "ffmpeg -y -i \"C:\\App\\Temp\\talk.avi\" -vcodec mpeg1video  -r 25.00 -b 2496k -g 15 -f mpeg -ab 224k \"o.mpg\""},
        {"MPEG2: always 256k whatever BitRate says", 3, 29, 22050, 32, "o.mpg",
         "ffmpeg -y -i \"C:\\App\\Temp\\talk.avi\" -vcodec mpeg2video  -r 29.00 -b 2496k -g 15 -f dvd -ab 256k \"o.mpg\""},
        {"FLV at 22.05 kHz, 10 fps: no -sameq, sample rate last", 5, 10, 22050, 128, "o.flv",
         "ffmpeg -y -i \"C:\\App\\Temp\\talk.avi\" -r 10.00 -b 1152k -g 15 -f flv  -ab 128k  -ar 22050 \"o.flv\""},
        {"3G2: AAC, 8 kHz mono from the tail", 6, 5, 44100, 128, "o.3g2",
         "ffmpeg -y -i \"C:\\App\\Temp\\talk.avi\" -r 5.00 -b 1152k -g 15 -ar 8000 -ac 1 -f 3g2 -acodec aac  -ab 128k "
         "\"o.3g2\""},
        {"3GP: no sample rate option whatever the sound is", 7, 5, 11025, 256, "o.3gp",
         "ffmpeg -y -i \"C:\\App\\Temp\\talk.avi\" -r 5.00 -b 1152k -g 15 -ar 8000 -ac 1 -f 3gp -acodec aac  -ab 256k "
         "\"o.3gp\""},
        {"SWF", 8, 15, 11025, 32, "o.swf",
         "ffmpeg -y -i \"C:\\App\\Temp\\talk.avi\" -r 15.00 -b 2496k -g 15 -f swf  -ab 32k  -ar 11025 \"o.swf\""},
        {"MOV", 9, 30, 44100, 320, "o.mov",
         "ffmpeg -y -i \"C:\\App\\Temp\\talk.avi\" -r 30.00 -b 2496k -g 15 -f mov  -ab 320k \"o.mov\""},
        {"ASF", 10, 5, 44100, 128, "o.asf",
         "ffmpeg -y -i \"C:\\App\\Temp\\talk.avi\" -r 5.00 -b 2496k -g 15 -f asf  -ab 128k \"o.asf\""},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(BuildConversionCommandLine(kIn, c.output, c.index, c.frameRate, c.sampleRate, c.bitRate), c.expected)
            << c.name;
}

TEST(ConversionCommandLine, NoLineOutsideTheTable) {
    for (int index : {0, -1, 11, 100}) EXPECT_EQ(BuildConversionCommandLine(kIn, "o", index, 5, 44100, 128), "");
}

TEST(ConversionCommandLine, OptionPieces) {
    EXPECT_EQ(FrameRateOption(5), " -r 5.00 ");
    EXPECT_EQ(FrameRateOption(double(float(29.97f))), " -r 29.97 ");
    EXPECT_EQ(SampleRateOption(44100), " -ar 44100 ");
    EXPECT_EQ(BitRateOption(128), " -ab 128k ");
}

TEST(ConversionCommandLine, FormatIndexIgnoresLetterCase) {
    const std::pair<const char*, int> cases[] = {{"WMV", 1}, {"mpeg1", 2}, {"Mpeg2", 3}, {"mp4", 4}, {"FLV", 5},
                                                 {"3g2", 6}, {"3GP", 7},   {"swf", 8},   {"MOV", 9}, {"asf", 10},
                                                 {"AVI", 0}, {"", 0},      {"MP4 ", 0},  {"MKV", 0}};
    for (const auto& [name, index] : cases) EXPECT_EQ(OutputFormatIndex(name), index) << name;
}

// Whatever a path holds, the split gives it back as one argument, and the rest of the line as
// the encoder's options.
TEST(ConversionCommandLine, PathsComeBackAsOneArgumentEach) {
    const char* paths[] = {
        "/home/ann/My Talks/talk one.avi",
        "/tmp/a \"quoted\" name.avi",
        "/tmp/$(touch pwned); rm -rf ~ `id` 'x'.avi",
        "/tmp/back\\slash\\\\twice\\.avi",
        "/tmp/ends in backslash\\",
        "/tmp/ends in two\\\\",
        "/tmp/quote at end\"",
        "/tmp/\\\"mixed\\\\\"",
        "/tmp/tab\there\nnewline",
        "",
    };
    for (const char* input : paths) {
        for (const char* output : paths) {
            const std::string line = BuildConversionCommandLine(input, output, 4, 5, 44100, 128);
            const std::vector<std::string> expected = {"ffmpeg", "-y",   "-i",  input,   "-vcodec", "mpeg4",
                                                       "-r",     "5.00", "-b",  "2496k", "-g",      "15",
                                                       "-f",     "mp4",  "-ab", "128k",  output};
            EXPECT_EQ(SplitCommandLine(line), expected) << line;
        }
    }
}

TEST(ConversionCommandLine, SplitRules) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitCommandLine("  a  b\tc "), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitCommandLine("\"\" x"), (V{"", "x"}));
    EXPECT_EQ(SplitCommandLine("a\\b \\\\\"c d\""), (V{"a\\b", "\\c d"}));
    EXPECT_EQ(SplitCommandLine("\\\"a"), (V{"\"a"}));
    EXPECT_EQ(SplitCommandLine("x\"y z\"w"), (V{"xy zw"}));
    EXPECT_EQ(SplitCommandLine(""), V{});
}

TEST(ConversionProgressParser, ShareOfTheRecordingsLength) {
    CConversionProgressParser parser(2'000'000);
    EXPECT_EQ(parser.OnLine("frame=1"), std::nullopt);
    EXPECT_EQ(parser.OnLine("out_time_us=N/A"), std::nullopt);
    EXPECT_EQ(parser.OnLine("out_time_us=500000"), 250);
    EXPECT_EQ(parser.OnLine("out_time_us=500000"), std::nullopt);   // nothing new
    EXPECT_EQ(parser.OnLine("out_time_us=400000"), std::nullopt);   // never back
    EXPECT_EQ(parser.OnLine("out_time_us=1999999"), 999);
    EXPECT_EQ(parser.OnLine("out_time_us=2100000"), 1000);   // streams a little longer
    EXPECT_EQ(parser.OnLine("progress=end"), std::nullopt);

    CConversionProgressParser unknown(0);
    EXPECT_EQ(unknown.OnLine("out_time_us=500000"), std::nullopt);
    EXPECT_EQ(unknown.OnLine("progress=end"), std::nullopt);
    CConversionProgressParser ended(2'000'000);
    EXPECT_EQ(ended.OnLine("progress=end"), 1000);
}

TEST(AudioPropertiesSampleRate, FirstTokenOnly) {
    EXPECT_EQ(SampleRateOfAudioProperties("44.1 kHz, stereo, 16-bit", 1), 44100);
    EXPECT_EQ(SampleRateOfAudioProperties("22.05 KHZ, mono, 8-bit", 1), 22050);
    EXPECT_EQ(SampleRateOfAudioProperties("11.025 kHz,stereo,16-bit", 1), 11025);
    EXPECT_EQ(SampleRateOfAudioProperties("48 kHz, stereo, 16-bit", 7), 7);
    EXPECT_EQ(SampleRateOfAudioProperties("", 7), 7);
    EXPECT_EQ(SampleRateOfAudioProperties("44.1 kHz", 7), 7);
}

}   // namespace
