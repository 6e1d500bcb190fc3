// velmora-batch's own logic: options and their checks, decks from files and folders, numbered
// names under concurrency, the worker lines and the JSON report.

#include "BatchOptions.h"
#include "BatchReport.h"
#include "DeckList.h"
#include "WorkerProtocol.h"
#include "platform/disk/FileMove.h"
#include "support/FileContents.h"
#include "support/OtherAccount.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <thread>

using namespace velmorabatch;
namespace fs = std::filesystem;

namespace {

// Takes the arguments without the program's name. The result holds either `settings` or an `error`
// text, so the tests check `settings` before they dereference it.
ParsedArguments Parse(std::vector<std::string> arguments) { return ParseBatchArguments(arguments); }

// Parent folders are made first, so a path such as "sub/c.odp" needs no preparation. The stream is
// a temporary that closes at the end of the statement: the text is in the file before the caller
// goes on. An existing file is overwritten.
void Touch(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}   // namespace

TEST(BatchOptions, DefaultsAndEveryChoice) {
    auto d = Parse({"talk.pptx"});
    // An assertion, not an expectation: the lines below dereference `settings`, and on a refusal
    // the parser's own reason is printed instead.
    ASSERT_TRUE(d.settings) << d.error;
    EXPECT_EQ(d.settings->format, "MP4");
    EXPECT_EQ(d.settings->width, 1280);
    EXPECT_EQ(d.settings->height, 720);
    EXPECT_EQ(d.settings->captureMode, 1);
    EXPECT_EQ(d.settings->soundDevice, "none");
    EXPECT_EQ(d.settings->jobs, 1);
    EXPECT_EQ(d.settings->codec, "h264");
    // Rendering is what happens when nothing is asked for. Both `--real-time` and a live sound
    // device, here device "0", turn it off; the sound device does so without any further option.
    EXPECT_TRUE(Renders(*d.settings));
    EXPECT_TRUE(Renders(*Parse({"--render", "a.ppt"}).settings));
    EXPECT_FALSE(Renders(*Parse({"--real-time", "a.ppt"}).settings));
    EXPECT_FALSE(Renders(*Parse({"--sound", "0", "a.ppt"}).settings));

    // Mixes the two ways to give a value, "--size=640x480" and "--fps 25". The bare "--" ends the
    // options, so "--odd.pptx" after it is taken as a deck and not refused as an unknown option.
    auto all = Parse({"--format",
                      "avi",
                      "--size=640x480",
                      "--fps",
                      "25",
                      "--mode",
                      "interval",
                      "--interval",
                      "7",
                      "--mouse",
                      "--sound",
                      "Built-in Audio",
                      "--audio-quality",
                      "low",
                      "--quality",
                      "95",
                      "--compressor",
                      "Motion JPEG (MJPG)",
                      "--output",
                      "/tmp/out",
                      "--jobs",
                      "4",
                      "--timeout",
                      "30",
                      "--json",
                      "--default-interval",
                      "0",
                      "a.ppt",
                      "folder",
                      "--",
                      "--odd.pptx"});
    ASSERT_TRUE(all.settings) << all.error;
    const auto& s = *all.settings;
    // Given as "avi" and stored as "AVI"; likewise "low" becomes "Low" below. Case does not matter
    // on the command line, and the settings hold one fixed spelling.
    EXPECT_EQ(s.format, "AVI");
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    EXPECT_EQ(s.frameRate, 25);
    EXPECT_EQ(s.captureMode, 2);
    EXPECT_EQ(s.interval, 7);
    EXPECT_TRUE(s.mouse);
    EXPECT_EQ(s.soundDevice, "Built-in Audio");
    EXPECT_EQ(s.audioQuality, "Low");
    EXPECT_EQ(s.quality, 95);
    EXPECT_EQ(s.compressor, "Motion JPEG (MJPG)");
    EXPECT_EQ(s.outputFolder, "/tmp/out");
    EXPECT_EQ(s.jobs, 4);
    EXPECT_EQ(s.timeout, 30);
    EXPECT_TRUE(s.json);
    // Zero is a valid value here, unlike `--interval`, whose range starts at 1.
    EXPECT_EQ(s.defaultInterval, 0);
    // Inputs keep the order of the command line, and a folder stays a folder at this stage:
    // FindDecks is what turns it into decks.
    EXPECT_EQ(s.inputs, (std::vector<fs::path>{"a.ppt", "folder", "--odd.pptx"}));
}

TEST(BatchOptions, WrongValuesAreRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    // Values sit just outside their limits where there is one: 99x200 fails by width alone, 100x95
    // by height alone, 31 passes the interval's end by one. Other rows use values that are good by
    // themselves and are refused for the combination, such as 30 frames per second, which is in
    // the general list but not open to MPEG1.
    const std::vector<Case> cases{
        {{}, "no deck given"},
        {{"--format", "MKV2", "a.ppt"}, "--format MKV2: is not a format"},
        {{"--size", "1280", "a.ppt"}, "--size 1280: must be WIDTHxHEIGHT"},
        {{"--size", "99x200", "a.ppt"}, "at least 100x96"},
        {{"--size", "100x95", "a.ppt"}, "at least 100x96"},
        {{"--fps", "24", "a.ppt"}, "must be one of 5, 10, 15, 20, 25, 29, 30"},
        {{"--format", "MPEG1", "--fps", "30", "a.ppt"}, "MPEG1 takes 25 or 29"},
        {{"--format", "3GP", "a.ppt"}, "3GP takes 128x96"},
        {{"--mode", "sometimes", "a.ppt"}, "must be timings, interval or manual"},
        {{"--interval", "31", "a.ppt"}, "from 1 to 30"},
        {{"--interval", "2s", "a.ppt"}, "whole number"},
        {{"--quality", "101", "a.ppt"}, "from 0 to 100"},
        {{"--jobs", "0", "a.ppt"}, "from 1 to 64"},
        {{"--audio-quality", "Superb", "a.ppt"}, "Low, Good, Better or Best"},
        {{"--compressor", "Motion JPEG (MJPG)", "a.ppt"}, "AVI and MKV output only"},
        {{"--codec", "vp9", "a.ppt"}, "must be h264 or mpeg4"},
        {{"--render", "--sound", "0", "a.ppt"}, "--render cannot record live sound"},
        {{"--render", "--real-time", "a.ppt"}, "exclude each other"},
        {{"--format", "MOV", "--codec", "mpeg4", "a.ppt"}, "--codec applies to MP4 and MKV output only"},
        {{"--format", "MKV", "--compressor", "Motion JPEG (MJPG)", "a.ppt"}, "unless --codec mpeg4"},
        {{"--format", "AVI", "--chapters", "a.ppt"}, "--chapters needs MP4, MOV or MKV output"},
        {{"--format", "FLV", "--subtitles", "a.ppt"}, "--subtitles needs MP4, MOV or MKV output"},
        {{"--colour", "a.ppt"}, "unknown option --colour"},
        {{"a.ppt", "--jobs"}, "--jobs needs a value"},
        {{"--mouse=yes", "a.ppt"}, "--mouse takes no value"},
    };
    // The reason is looked for as a part of the error, so a row may give just the words that
    // matter. Expectations rather than assertions let the remaining rows run after one fails, and
    // `says` tells which row it was.
    for (const auto& c : cases) {
        auto parsed = Parse(c.arguments);
        EXPECT_FALSE(parsed.settings) << c.says;
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
    }
}

TEST(BatchOptions, HelpListsEveryOptionWithItsDefault) {
    // Help is recognised after a deck has been named, not just as the first argument.
    EXPECT_TRUE(Parse({"a.ppt", "--help"}).help);
    const std::string usage = BatchUsage();
    for (const char* option : {"--format",        "--size",
                               "--fps",           "--mode",
                               "--interval",      "--default-interval",
                               "--mouse",         "--sound",
                               "--audio-quality", "--quality",
                               "--compressor",    "--codec",
                               "--render",        "--real-time",
                               "--output",        "--jobs",
                               "--timeout",       "--json",
                               "--chapters",      "--subtitles",
                               "--no-deck-sound", "--list-sound-devices"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // The usage text shows a default in square brackets; these two must agree with the values
    // DefaultsAndEveryChoice expects, MP4 and 1280x720.
    EXPECT_NE(usage.find("[MP4]"), std::string::npos);
    EXPECT_NE(usage.find("[1280x720]"), std::string::npos);
}

// What the shell completion offers (--list-values) is what the options take: every value is
// accepted by its option, and the help names every option that offers values.
TEST(BatchOptions, EveryListedValueIsTakenByItsOption) {
    const std::string usage = BatchUsage();
    for (const char* option : {"--format", "--size", "--fps", "--mode", "--audio-quality"}) {
        const auto values = OptionValues(option);
        EXPECT_FALSE(values.empty()) << option;
        // The two spaces before and the one after pin the match to an entry of the option list;
        // the name inside a longer option or in running text does not count.
        EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos) << option;
        for (const auto& value : values) {
            // The option's own check passes; what it says with the other options' defaults
            // (MPEG1 at 30 fps, 3G2 at 1280x720) is another check's.
            const std::string own = std::string(option) + " " + value + ":";
            const ParsedArguments parsed = Parse({option, value, "a.ppt"});
            // `rfind(own, 0)` looks at position 0 alone, so it gives 0 exactly when the error
            // begins with "--fps 25:" or the like. An empty error gives npos and passes, and so
            // does an error that begins with something else.
            EXPECT_NE(parsed.error.rfind(own, 0), 0u) << parsed.error;
        }
        // The counterpart of the check above: a bad value does produce an error of that very form.
        // Without it, a change in the wording of the errors would let the loop pass for values the
        // option refuses.
        EXPECT_EQ(Parse({option, "nonsense", "a.ppt"}).error.rfind(std::string(option) + " nonsense:", 0), 0u)
            << option;
    }
    EXPECT_EQ(OptionValues("--format").size(), 12u);
    EXPECT_EQ(OptionValues("--fps"), (std::vector<std::string>{"5", "10", "15", "20", "25", "29", "30"}));
    // An option without a fixed set of values offers an empty list.
    EXPECT_TRUE(OptionValues("--output").empty());

    // The value of `--list-values` itself looks like an option, and must still be taken as the
    // value, in both the separate and the "=" form.
    EXPECT_EQ(Parse({"--list-values", "--format"}).listValuesOf, "--format");
    EXPECT_EQ(Parse({"--list-values=--sound"}).listValuesOf, "--sound");
    EXPECT_EQ(Parse({"--list-values", "--compressor"}).error, "");
    EXPECT_EQ(Parse({"--list-values", "--colour"}).error, "--list-values --colour: is not an option");
    EXPECT_EQ(Parse({"--list-values"}).error, "--list-values needs a value (OPTION)");
    EXPECT_TRUE(Parse({"--version"}).version);
    EXPECT_NE(usage.find("--version"), std::string::npos);
}

TEST(BatchOptions, AWorkerGetsTheSameSettingsBack) {
    // Choices that differ from the defaults, such as 800x600 for 1280x720: a setting lost on the
    // way to the worker would otherwise come back as its default and look right.
    auto parsed =
        Parse({"--format", "MKV", "--codec", "mpeg4", "--size", "800x600", "--fps", "15", "--mode", "manual", "--mouse",
               "--compressor", "Motion JPEG (MJPG)", "--quality", "60", "--subtitles", "--no-deck-sound", "deck.pptx"});
    ASSERT_TRUE(parsed.settings);
    EXPECT_FALSE(parsed.settings->deckSound);
    EXPECT_TRUE(Parse({"deck.pptx"}).settings->deckSound);
    // The list holds the settings without the decks, so a deck is added before parsing; without
    // one the parser answers "no deck given".
    auto again = WorkerArguments(*parsed.settings);
    again.push_back("deck.pptx");
    auto reparsed = Parse(again);
    ASSERT_TRUE(reparsed.settings) << reparsed.error;
    // Compares the two argument lists, so settings, arguments, settings and arguments again must
    // end where they began.
    EXPECT_EQ(WorkerArguments(*reparsed.settings), WorkerArguments(*parsed.settings));
}

TEST(DeckList, FilesAndFoldersGiveEachDeckOnceInOrder) {
    testsupport::TempDir dir;
    Touch(dir / "b.pptx");
    Touch(dir / "a.PPT");
    Touch(dir / "sub/c.odp");
    Touch(dir / "sub/d.ppsm");
    Touch(dir / "sub/~$a.pptx");   // an office's lock file
    Touch(dir / "notes.txt");
    fs::create_directories(dir / "empty");
    // b.pptx is reachable twice, through its folder and by its own name, and must be listed once.
    // The missing file and the empty folder are reported as problems, in the order given, and do
    // not keep the other decks from being found.
    auto list = FindDecks({dir.Path(), dir / "b.pptx", dir / "missing.pptx", dir / "empty"});
    std::vector<std::string> names;
    for (const auto& deck : list.decks) names.push_back(fs::relative(deck, fs::canonical(dir.Path())).string());
    // Shows three rules at once: the extension's case does not matter (a.PPT), subfolders are
    // searched, and the "~$" lock file is left out although it ends in .pptx.
    EXPECT_EQ(names, (std::vector<std::string>{"a.PPT", "b.pptx", "sub/c.odp", "sub/d.ppsm"}));
    ASSERT_EQ(list.problems.size(), 2u);
    EXPECT_NE(list.problems[0].find("no such file"), std::string::npos);
    EXPECT_NE(list.problems[1].find("no presentation"), std::string::npos);
}

TEST(OutputNames, NumberedAsTheWizardNumbersAndNeverReplaced) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "out");
    Touch(dir / "out/talk.mp4", "someone else's");
    constexpr int kJobs = 8;
    for (int i = 0; i < kJobs; ++i) Touch(dir / ("v" + std::to_string(i)), "video " + std::to_string(i));
    // One slot per thread, so the threads need no lock among themselves. A slot stays empty when
    // the move gave no path, which the check after the joins turns into a failure.
    std::vector<std::optional<fs::path>> placed(kJobs);
    std::vector<std::thread> threads;
    // `i` is captured by value because the loop changes it while the threads run; `dir` and
    // `placed` outlive the threads, which are joined below.
    for (int i = 0; i < kJobs; ++i)
        threads.emplace_back([&, i] {
            const NumberedMove moved =
                MoveToFreeName((dir / ("v" + std::to_string(i))).string(), (dir / "out/talk.mp4").string(), 10000);
            if (!moved.path.empty()) placed[i] = moved.path;
        });
    for (auto& t : threads) t.join();
    std::set<std::string> names;
    for (int i = 0; i < kJobs; ++i) {
        ASSERT_TRUE(placed[i]);
        names.insert(placed[i]->filename().string());
        EXPECT_EQ(testsupport::FileContents(*placed[i]), "video " + std::to_string(i));
    }
    // talk.mp4 is taken, so the eight videos must fill talk1.mp4 to talk8.mp4 without a gap. Which
    // thread gets which number is left open, hence sets; the contents checked above show that no
    // video replaced another.
    std::set<std::string> expected;
    for (int i = 1; i <= kJobs; ++i) expected.insert("talk" + std::to_string(i) + ".mp4");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(testsupport::FileContents(dir / "out/talk.mp4"), "someone else's");
}

TEST(WorkerProtocol, LinesRoundTripAndForeignOutputIsIgnored) {
    // A kind carries either a number or a text. The warning holds a line break and a backslash:
    // the first would split the line in two if written as it is, and the second must not be
    // mistaken for the start of an escape when read back.
    const std::vector<WorkerLine> lines{{WorkerLine::Kind::Slides, 12, ""},
                                        {WorkerLine::Kind::Length, 61.5, ""},
                                        {WorkerLine::Kind::Slide, 3, ""},
                                        {WorkerLine::Kind::Filled, 1799, ""},
                                        {WorkerLine::Kind::Positions, 1800, ""},
                                        {WorkerLine::Kind::Convert, 45, ""},
                                        {WorkerLine::Kind::Warning, 0, "Line one\nline \\two"},
                                        {WorkerLine::Kind::Notice, 0, "buttons do not fire (slides 2, 5)"},
                                        {WorkerLine::Kind::Done, 0, "/tmp/a b/talk.mp4"},
                                        {WorkerLine::Kind::Failed, 0, "no video was made"}};
    for (const auto& line : lines) {
        auto back = ParseWorkerLine(FormatWorkerLine(line));
        ASSERT_TRUE(back) << FormatWorkerLine(line);
        EXPECT_EQ(back->kind, line.kind);
        EXPECT_DOUBLE_EQ(back->number, line.number);
        EXPECT_EQ(back->text, line.text);
    }
    // Four ways to be no worker line: no prefix, the prefix alone, a word where the number
    // belongs, and an unknown kind.
    for (const char* foreign : {"office: loaded talk.pptx", "@velmora", "@velmora slide x", "@velmora unknown 1"})
        EXPECT_FALSE(ParseWorkerLine(foreign)) << foreign;
}

TEST(BatchReport, JsonLineCarriesEveryField) {
    DeckResult r;
    r.input = "/decks/a \"b\".pptx";
    r.output = "/out/a.mp4";
    r.duration = 12.04;
    r.slides = 4;
    r.positionsFilled = 120;
    r.positions = 121;
    r.positionsSkipped = 90;
    r.outcome = DeckResult::Outcome::Video;
    r.seconds = 30.26;
    // Times are rounded to one decimal: 12.04 becomes 12.0 and 30.26 becomes 30.3. The quotes in
    // the input name are escaped, and the warning that was never set is written as null.
    EXPECT_EQ(
        BatchReport::Json(r),
        "{\"input\":\"/decks/a \\\"b\\\".pptx\",\"output\":\"/out/a.mp4\",\"duration\":12.0,"
        "\"slides\":4,\"positions_filled\":120,\"positions\":121,\"positions_skipped\":90,\"outcome\":\"video\",\"seconds\":30.3,\"warning\":null}");
    r.output.clear();
    r.outcome = DeckResult::Outcome::TimedOut;
    r.warning = "ended\tafter 10 s";
    EXPECT_NE(BatchReport::Json(r).find("\"output\":null"), std::string::npos);
    EXPECT_NE(BatchReport::Json(r).find("\"warning\":\"ended\\tafter 10 s\""), std::string::npos);
    EXPECT_NE(BatchReport::Json(r).find("\"outcome\":\"timed out\""), std::string::npos);
}

// Names as the file system has them: a Latin-1 "café", a line break in a name. The JSON line is
// valid for a real reader (python3's json), which gets the very bytes back; every progress and
// report line of the deck stays one line.
TEST(BatchReport, NamesThatAreNotUtf8OrHoldLineBreaksStayOnTheirLine) {
    const std::string latin1 = "/decks/caf\xe9.pptx";
    // After its line break this name looks like a progress line of another deck. The byte 0xFF at
    // its end can never occur in UTF-8.
    const std::string forged = "/decks/talk\n[2/2] other.pptx: starting\xff.pptx";
    const std::string utf8 = "/decks/Pr\xc3\xa4sentation \xe2\x82\xac.pptx";
    for (const std::string& name : {latin1, forged, utf8}) {
        SCOPED_TRACE(name);
        DeckResult r;
        r.input = name;
        r.outcome = DeckResult::Outcome::Failed;
        // The name goes into the warning too, so both text fields of the JSON line have to carry
        // the odd bytes.
        r.warning = "could not open " + name;
        const std::string json = BatchReport::Json(r);
        testsupport::TempDir dir;
        { std::ofstream(dir / "line.json", std::ios::binary) << json; }
        // `surrogateescape` turns a code point such as U+DCE9 back into the byte 0xE9, so the
        // reader's output can be compared with the original name byte for byte. It writes to the
        // binary buffer because such code points cannot be encoded as plain UTF-8 text.
        const testsupport::RunResult back =
            testsupport::Run({"python3", "-c",
                              "import json,sys; d=json.load(open(sys.argv[1])); "
                              "sys.stdout.buffer.write(d['input'].encode('utf-8','surrogateescape')+b'|'+"
                              "d['warning'].encode('utf-8','surrogateescape'))",
                              (dir / "line.json").string()});
        EXPECT_EQ(back.exitCode, 0) << back.err;
        EXPECT_EQ(back.out, name + "|could not open " + name);

        std::FILE* out = std::tmpfile();
        // Both streams are the same file, so the progress and report lines can be counted
        // together.
        BatchReport report(false, out, out);
        report.Started(name, 1, 2);
        report.Progress(name, DeckProgress{1, 3, -1});
        report.Finished(r);
        report.Summary({r}, {}, 1.0);
        // Going back to the start also makes it valid to read from a stream that was just written.
        std::rewind(out);
        std::string text;
        // `c` is an int so that a byte 0xFF in the text stays distinct from EOF.
        for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
        std::fclose(out);
        std::istringstream lines(text);
        std::vector<std::string> all;
        for (std::string line; std::getline(lines, line);) all.push_back(line);
        ASSERT_EQ(all.size(), 5u) << text;   // started, slide, failed, summary, its failed line
        for (const std::string& line : all) {
            EXPECT_FALSE(line.starts_with("[2/2]")) << line;
            EXPECT_EQ(line.find('\xe9'), std::string::npos) << "a raw byte that is not UTF-8: " << line;
        }
        // Valid UTF-8 must pass through unchanged: replacing whatever is not ASCII would satisfy
        // the checks above but lose the name.
        if (name == utf8) {
            EXPECT_NE(text.find("Pr\xc3\xa4sentation \xe2\x82\xac"), std::string::npos) << text;
        }
    }
}

// A folder the videos cannot go to is found before any deck runs: status 2 and the real reason,
// nothing recorded, nothing changed.
TEST(OutputFolder, AnUnusableOutputStopsTheRunBeforeAnyDeck) {
    testsupport::TempDir dir;
    Touch(dir / "talk.pptx", "a deck that must not be recorded");
    Touch(dir / "a-video.mp4", "not a folder");
    fs::create_directories(dir / "readonly");
    struct Case {
        std::string output, reason;
        bool asOtherAccount;
    };
    // The first output is a file itself, the second lies below a file; the second reason is the
    // system's own error text.
    std::vector<Case> cases = {
        {(dir / "a-video.mp4").string(), "not a folder", false},
        {(dir / "a-video.mp4" / "below").string(), "Not a directory", false},
    };
    std::string why;
    const auto other = testsupport::OtherAccount::Get(&why);
    if (other) {
        // A folder the user may not write: the other account runs the batch there.
        fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        // Others may enter and list the folder but not write in it. The owner keeps full rights,
        // so this process can still look inside at the end and the temporary folder can be
        // removed.
        fs::permissions(dir / "readonly", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(dir / "talk.pptx", fs::perms::owner_read | fs::perms::others_read);
        cases.push_back({(dir / "readonly").string(), "Permission denied", true});
    }
    // VELMORA_BINARY_DIR must be set: a std::string cannot be built from the null pointer getenv
    // returns otherwise.
    const std::string program = std::string(std::getenv("VELMORA_BINARY_DIR")) + "/bin/velmora-batch";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> command = {program, "--output", c.output, (dir / "talk.pptx").string()};
        if (c.asOtherAccount) command = other->Command(command);
        const testsupport::RunResult run = testsupport::Run(command, std::chrono::minutes(2));
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_NE(run.err.find("--output " + c.output + ": " + c.reason), std::string::npos) << run.err;
        // The deck's name in the output would mean that work on it had been announced.
        EXPECT_EQ(run.out.find("talk.pptx"), std::string::npos) << "a deck ran: " << run.out;
    }
    EXPECT_EQ(testsupport::FileContents(dir / "a-video.mp4"), "not a folder");
    EXPECT_TRUE(fs::is_empty(dir / "readonly"));
    // Comes last because GTEST_SKIP leaves the test: the two cases that need no second account
    // have been checked by then, and the skip tells that the third was not.
    if (!other) GTEST_SKIP() << "the read-only folder needs a second account: " << why;
}
