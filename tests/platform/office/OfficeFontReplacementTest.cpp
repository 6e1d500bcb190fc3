// The office's font replacement table, read by the real fontconfig (fc-match, fc-list) as the
// office reads it: every face a deck may name resolves to its replacement, installed; Wine's own
// system faces stay out; a face the table does not name is left to the system's rules.

#include "platform/office/process/OfficeFontReplacement.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using platform::office::FontReplacement;

class OfficeFontReplacementTest : public ::testing::Test {
protected:
    void SetUp() override { m_setting = platform::office::WriteOfficeFontReplacement(m_profile.Path()); }

    // What fontconfig's matching gives for a pattern under the office's table: "family list|file".
    std::string Match(const std::string& pattern, bool withTable = true) {
        testsupport::Environment environment;
        if (withTable) environment.push_back(m_setting);
        auto run =
            testsupport::Run({"fc-match", "-f", "%{family}|%{file}", pattern}, std::chrono::seconds(30), environment);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }

    testsupport::TempDir m_profile;
    std::pair<std::string, std::string> m_setting;
};

TEST_F(OfficeFontReplacementTest, EveryFaceResolvesToItsInstalledReplacement) {
    EXPECT_EQ(m_setting.first, "FONTCONFIG_FILE");
    EXPECT_EQ(std::filesystem::path(m_setting.second).parent_path(), m_profile.Path());
    ASSERT_GT(platform::office::FontReplacements().size(), 40u);
    for (const FontReplacement& r : platform::office::FontReplacements()) {
        SCOPED_TRACE(r.face);
        const std::string match = Match(r.face);
        const std::string families = "," + match.substr(0, match.find('|')) + ",";
        EXPECT_NE(families.find("," + std::string(r.replacement) + ","), std::string::npos) << match;
    }
}

TEST_F(OfficeFontReplacementTest, TheFaceKeepsItsWeightOrTakesTheOneTheTableGives) {
    struct Case {
        const char* pattern;
        const char* style;
    };
    for (const Case& c :
         {Case{"Segoe UI Semibold", "Semibold"}, Case{"Segoe UI Light", "Light"}, Case{"Arial Black", "Bold"},
          Case{"Calibri Light:bold", "Bold"}, Case{"Tahoma:bold", "Bold"}}) {
        SCOPED_TRACE(c.pattern);
        auto run = testsupport::Run({"fc-match", "-f", "%{style}", c.pattern}, std::chrono::seconds(30), {m_setting});
        EXPECT_NE(run.out.find(c.style), std::string::npos) << run.out;
    }
}

TEST_F(OfficeFontReplacementTest, OnlyWinesSymbolAndTahomaFacesComeIn) {
    auto run = testsupport::Run({"fc-list", "-f", "%{file}\n"}, std::chrono::seconds(30), {m_setting});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int wine = 0;
    std::istringstream lines(run.out);
    for (std::string file; std::getline(lines, file);) {
        if (!file.starts_with("/usr/share/wine/fonts/")) continue;
        ++wine;
        const std::string name = file.substr(file.rfind('/') + 1);
        EXPECT_TRUE(name == "tahoma.ttf" || name == "tahomabd.ttf" || name == "wingding.ttf") << file;
    }
    EXPECT_EQ(wine, 3);
    // Wine's bitmap-like Courier does not take the place of the system's
    EXPECT_EQ(Match("Courier"), Match("Courier", false));
}

TEST_F(OfficeFontReplacementTest, AFaceTheTableDoesNotNameIsLeftToTheSystem) {
    for (const char* face : {"Some Unknown Face", "DejaVu Serif", "Liberation Sans", "sans-serif"}) {
        SCOPED_TRACE(face);
        EXPECT_EQ(Match(face), Match(face, false));
    }
}

TEST(OfficeFontConfig, FaceNamesAreWrittenAsXmlText) {
    const std::string xml = platform::office::OfficeFontConfig("/a&b/<fonts>.conf");
    EXPECT_NE(xml.find("<include ignore_missing=\"yes\">/a&amp;b/&lt;fonts&gt;.conf</include>"), std::string::npos);
    EXPECT_EQ(xml.find("/a&b"), std::string::npos);
}

}   // namespace
