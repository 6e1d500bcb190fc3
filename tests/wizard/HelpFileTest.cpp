// The compiled help file beside the program: the five topics read back with libchm, and the
// help window showing a topic, following a link inside the file, and refusing what is missing.

#include "platform/debug/DebugOutput.h"
#include "platform/help/ChmArchive.h"
#include "platform/help/HtmlHelp.h"

#include <gtest/gtest.h>

#include <QTextBrowser>

#include <cstdlib>
#include <filesystem>

namespace {

std::string BuiltHelpFile() { return std::string(std::getenv("VELMORA_BINARY_DIR")) + "/bin/Velmora.Chm"; }

const char* const kTopics[] = {"/Using_Velmora/Screen_1__Welcome_Screen.htm", "/Using_Velmora/Screen_2__.htm",
                               "/Using_Velmora/Screen_3_.htm", "/Using_Velmora/Screen_4_.htm",
                               "/Using_Velmora/Screen_5_.htm"};

TEST(HelpFile, IsACompiledHelpFileWithTheFiveTopics) {
    ASSERT_TRUE(std::filesystem::exists(BuiltHelpFile()));
    auto archive = platform::help::ChmArchive::Open(BuiltHelpFile());
    ASSERT_TRUE(archive);
    for (const char* topic : kTopics) {
        auto page = archive->Read(topic);
        ASSERT_TRUE(page) << topic;
        EXPECT_NE(page->find("<title>Step "), std::string::npos) << topic;
    }
    EXPECT_TRUE(archive->Read("/Using_Velmora/help.css"));
    // The compiler's own index of the file is there too: a real .chm, not a renamed archive.
    EXPECT_TRUE(archive->Read("/#SYSTEM"));
    EXPECT_FALSE(archive->Read("/Using_Velmora/Screen_6_.htm"));
    EXPECT_FALSE(platform::help::ChmArchive::Open(std::string(std::getenv("VELMORA_BINARY_DIR")) + "/CMakeCache.txt"));
}

TEST(HelpFile, TheHelpWindowShowsATopicAndFollowsLinksInsideTheFile) {
    QWidget* window = platform::help::HtmlHelp(nullptr, BuiltHelpFile() + "::/Using_Velmora/Screen_2__.htm",
                                               platform::help::HH_DISPLAY_TOPIC, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(platform::help::HelpWindowTitle(), "Step 2: File Properties");
    auto* browser = qobject_cast<QTextBrowser*>(window);
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains("Deck.final.avi"));
    browser->setSource(QUrl("Screen_3_.htm"));
    EXPECT_EQ(platform::help::HelpWindowTopic(), "/Using_Velmora/Screen_3_.htm");
    EXPECT_EQ(platform::help::HelpWindowTitle(), "Step 3: Audio and Video Settings");
    // The same window serves the next call.
    EXPECT_EQ(platform::help::HtmlHelp(nullptr, BuiltHelpFile() + "::/Using_Velmora/Screen_4_.htm", 0, 0), window);
    window->close();
}

TEST(HelpFile, AMissingFileOrTopicShowsNothing) {
    platform::DebugCapture debug;
    EXPECT_EQ(platform::help::HtmlHelp(nullptr, "/nowhere/Velmora.Chm::/Using_Velmora/Screen_2__.htm", 0, 0), nullptr);
    EXPECT_EQ(platform::help::HtmlHelp(nullptr, BuiltHelpFile() + "::/Using_Velmora/Screen_9_.htm", 0, 0), nullptr);
    EXPECT_EQ(platform::help::HelpWindow(), nullptr);
    EXPECT_TRUE(
        debug.Contains("HtmlHelp : Unable to show the topic /nowhere/Velmora.Chm::/Using_Velmora/Screen_2__.htm\n"));
}

}   // namespace
