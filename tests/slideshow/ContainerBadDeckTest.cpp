// Decks the engine cannot play: the container takes its failure path (debug text, clean-up, the
// warning that names the presentation's kind, the dialog ends) and never hangs.

#include "ContainerShowFixture.h"

#include "common/RecordingState.h"
#include "platform/debug/DebugOutput.h"
#include "slideshow/PptContainerDlg.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace slideshowtest;
namespace fs = std::filesystem;

// Compared as a whole with the text of the box, so every letter counts.
const char* kOpenXmlText =
    "Unable to run Powerpoint Slideshow. Please make sure that Micorsoft Powerpoint 2007 is installed.";
const char* kOtherText = "Unable to run Powerpoint Slideshow. Please make sure that Micorsoft Powerpoint is installed.";

fs::path TestDeck(const char* name) { return testsupport::RealDecks() / name; }

TEST(ContainerBadDeckTest, EachTakesTheFailurePathWithItsText) {
    testsupport::TempDir dir;
    // A text file dressed as a presentation, and a password-protected deck (copied: read-only data).
    std::ofstream(dir / "notes.pptx") << "These are only notes, not a presentation.\n";
    // With an error code the copy does not throw; a failure ends the test with its message
    // instead.
    std::error_code ec;
    fs::copy_file(TestDeck("Password_Protected-hello.ppt"), dir / "locked.ppt", ec);
    ASSERT_FALSE(ec) << ec.message();

    struct Case {
        fs::path deck;
        const char* text;
    };
    // The file's extension decides the text, not what is wrong with the file: notes.pptx and a
    // missing .PPSX in capitals share one, while both .ppt decks get the other.
    const Case cases[] = {
        {dir / "missing.pptx", kOpenXmlText}, {dir / "MISSING.PPSX", kOpenXmlText}, {dir / "missing.ppt", kOtherText},
        {dir / "notes.pptx", kOpenXmlText},   {dir / "locked.ppt", kOtherText},
    };
    for (const Case& c : cases) {
        // This flag is global and may still be set by the case before.
        g_recording.g_bSlideShowEnded.store(false);
        // Watcher and capture are made anew for each case and before the dialog, so what they hold
        // belongs to this deck.
        MessageBoxWatcher watcher;
        platform::DebugCapture debug;
        CPptContainerDlg dialog(c.deck.string(), 3, 2.0f, 640, 480, true, nullptr);
        // No script presses Stop here, so the call returns only when the failure path itself ends
        // the dialog.
        dialog.DoModal();
        // Comparing the whole list demands exactly one box; a second warning fails as surely as
        // none.
        EXPECT_EQ(watcher.Texts(), std::vector<std::string>{c.text}) << c.deck;
        // The expectation above does not stop the test, so the first box may be read only if there
        // is one.
        if (!watcher.Boxes().empty()) {
            EXPECT_EQ(watcher.Boxes()[0].title, "Velmora");
        }
        EXPECT_TRUE(debug.Contains("Caught exception in CPptContainerDlg::RunSlideShow")) << c.deck;
        EXPECT_TRUE(debug.Contains("RunSlideShow failed.")) << c.deck;
        EXPECT_TRUE(dialog.m_bStopped);
        EXPECT_FALSE(dialog.m_bRecording) << "no recording after a failed start";
        EXPECT_FALSE(dialog.isVisible());
        // Office processes may outlive the dialog for a moment, so they get up to 60 seconds to
        // go, and the next case should start with none left.
        EXPECT_TRUE(WaitFor([] { return OfficeProcessesOfThisTest().empty(); }, std::chrono::seconds(60))) << c.deck;
    }
}

}   // namespace

int main(int argc, char** argv) { return slideshowtest::RunContainerTests(argc, argv, true); }
