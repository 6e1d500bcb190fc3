// What the program makes of its command line: one presentation is taken (as an absolute path),
// anything else leaves the wizard to start without one and says why; --help and --version.

#include "app/StartupArguments.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using Action = StartupRequest::Action;

namespace {

// Every test gets its own folder and runs with that folder as the working folder, because relative
// arguments are resolved against it. The working folder belongs to the whole process, so the old
// one is remembered and put back.
class StartupArgumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The extension is in capitals on purpose: accepting this file shows that the case of the
        // extension does not matter.
        std::ofstream(dir / "Talk.PPTX") << "a deck";
        std::ofstream(dir / "notes.txt") << "not a deck";
        // A folder with a presentation's extension, so that the name alone cannot make an argument
        // pass.
        fs::create_directory(dir / "folder.ppt");
        // Makes "./sub/../Talk.PPTX" a path the system can follow. No "none" folder is made, so
        // the same path through it must fail, although tidying the text alone would make the two
        // equal.
        fs::create_directory(dir / "sub");
        previous = fs::current_path();
        fs::current_path(dir.Path());
    }
    // Runs before dir is destroyed, so the process is no longer standing in the temporary folder
    // by then.
    void TearDown() override { fs::current_path(previous); }

    testsupport::TempDir dir;
    fs::path previous;
};

TEST_F(StartupArgumentsTest, OnePresentationIsTakenEverythingElseIsSaidAndLeftOut) {
    const std::string deck = (dir / "Talk.PPTX").string();
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string presentation;   // expected
        std::string noticePart;     // in the notice; empty: no notice
    };
    const std::vector<Case> cases{
        {{}, Action::RunWizard, "", ""},
        {{deck}, Action::RunWizard, deck, ""},
        {{"Talk.PPTX"}, Action::RunWizard, deck, ""},   // relative to the working folder
        {{"./sub/../Talk.PPTX"}, Action::RunWizard, deck, ""},
        {{"./none/../Talk.PPTX"}, Action::RunWizard, "", "no such file"},   // as the system resolves it
        {{dir.Path().string() + "/./Talk.PPTX"}, Action::RunWizard, deck, ""},
        {{"notes.txt"},
         Action::RunWizard,
         "",
         "notes.txt is not a presentation (.ppt, .pptx, .pps, .ppsx, .odp, .pptm or .ppsm)"},
        {{"missing.pptx"}, Action::RunWizard, "", "missing.pptx: no such file"},
        {{"folder.ppt"}, Action::RunWizard, "", "folder.ppt: no such file"},
        {{deck, deck}, Action::RunWizard, "", "2 arguments given, but velmora takes one presentation"},
        {{"-display", ":9"}, Action::RunWizard, "", "2 arguments given"},
        {{"--geometry=10x10"}, Action::RunWizard, "", "\"--geometry=10x10\" is not an option of velmora"},
        {{""}, Action::RunWizard, "", "\"\" is not an option"},
        {{"--help"}, Action::ShowHelp, "", ""},
        {{"-h"}, Action::ShowHelp, "", ""},
        {{"--version"}, Action::ShowVersion, "", ""},
    };
    for (const Case& c : cases) {
        // The brackets keep an empty argument visible in a failure message: {""} shows as [],
        // while no arguments at all show as nothing.
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        const StartupRequest request = ParseStartupArguments(c.arguments);
        EXPECT_EQ(request.action, c.action) << shown;
        EXPECT_EQ(request.presentation, c.presentation) << shown;
        // An empty noticePart is a check of its own: the notice must then be exactly empty.
        if (c.noticePart.empty()) {
            EXPECT_EQ(request.notice, "") << shown;
        } else {
            EXPECT_NE(request.notice.find(c.noticePart), std::string::npos) << shown << ": " << request.notice;
            EXPECT_NE(request.notice.find("the wizard starts without a presentation"), std::string::npos) << shown;
        }
    }
}

TEST_F(StartupArgumentsTest, AnUnreadablePresentationIsLeftOut) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    // The file still exists and keeps its extension, so only the attempt to read it can fail.
    fs::permissions(dir / "Talk.PPTX", fs::perms::none);
    const StartupRequest request = ParseStartupArguments({"Talk.PPTX"});
    EXPECT_EQ(request.presentation, "");
    EXPECT_NE(request.notice.find("Talk.PPTX: cannot be read"), std::string::npos) << request.notice;
}

TEST_F(StartupArgumentsTest, HelpAndVersionNameTheProgram) {
    // Searching backwards from position 0 can match only at the very start, so this tests a prefix
    // and leaves the rest of the usage text free.
    EXPECT_EQ(StartupUsage().rfind("Usage: velmora [PRESENTATION]\n", 0), 0u);
    EXPECT_EQ(StartupVersion(), std::string("velmora (Velmora) ") + VELMORA_VERSION + "\n");
}

}   // namespace
