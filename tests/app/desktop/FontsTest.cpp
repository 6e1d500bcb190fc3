// Decks name the fonts of the machine they were made on; the office must set their text in the
// metric-compatible stand-ins, or lines break in other places than their authors saw.

#include "support/FileContents.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool RunTool(const std::vector<std::string>& command, std::string* out = nullptr) {
    const testsupport::RunResult run = testsupport::Run(command, 120s);
    if (out) *out = run.out;
    return run.exitCode == 0;
}

// One slide with a line of text in each font.
std::string DeckNaming(const std::vector<std::string>& fonts) {
    std::ostringstream xml;
    xml << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:font-face-decls>
)";
    for (const auto& f : fonts)
        xml << "  <style:font-face style:name=\"" << f << "\" svg:font-family=\"'" << f << "'\"/>\n";
    xml << " </office:font-face-decls>\n <office:automatic-styles>\n";
    for (std::size_t i = 0; i < fonts.size(); ++i)
        xml << "  <style:style style:name=\"P" << i
            << "\" style:family=\"paragraph\"><style:text-properties style:font-name=\"" << fonts[i]
            << "\" fo:font-size=\"28pt\"/></style:style>\n";
    xml << " </office:automatic-styles>\n <office:body><office:presentation><draw:page draw:name=\"page1\">\n";
    for (std::size_t i = 0; i < fonts.size(); ++i)
        xml << "  <draw:frame svg:x=\"1cm\" svg:y=\"" << 1 + 3 * i
            << "cm\" svg:width=\"22cm\" svg:height=\"2.5cm\"><draw:text-box>"
            << "<text:p text:style-name=\"P" << i << "\">Set in " << fonts[i] << ": the quick brown fox</text:p>"
            << "</draw:text-box></draw:frame>\n";
    xml << " </draw:page></office:presentation></office:body>\n</office:document>\n";
    return xml.str();
}

TEST(FontsTest, TheOfficeSetsTheCommonDeckFontsInTheirMetricCompatibleStandIns) {
    testsupport::TempDir dir;
    const std::vector<std::string> fonts = {"Calibri", "Cambria", "Arial", "Times New Roman", "Courier New"};
    std::ofstream(dir / "Fonts.fodp") << DeckNaming(fonts);
    const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
    // A PowerPoint deck first, then that deck rendered as the office shows it (to PDF, which
    // names the fonts it really used).
    ASSERT_TRUE(RunTool({"soffice", profile, "--headless", "--norestore", "--convert-to", "pptx", "--outdir",
                         dir.Path().string(), (dir / "Fonts.fodp").string()}));
    std::string slide;
    ASSERT_TRUE(RunTool({"unzip", "-p", (dir / "Fonts.pptx").string(), "ppt/slides/slide1.xml"}, &slide));
    for (const auto& f : fonts) EXPECT_NE(slide.find("typeface=\"" + f + "\""), std::string::npos) << f;

    ASSERT_TRUE(RunTool({"soffice", profile, "--headless", "--norestore", "--convert-to", "pdf", "--outdir",
                         (dir / "pdf").string(), (dir / "Fonts.pptx").string()}));
    const std::string pdf = testsupport::FileContents(dir / "pdf" / "Fonts.pdf");
    ASSERT_FALSE(pdf.empty());
    std::set<std::string> used;
    const std::regex fontName("/FontName\\s*/[A-Z]{6}\\+([A-Za-z0-9-]+)");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), fontName); it != std::sregex_iterator(); ++it)
        used.insert((*it)[1].str());
    std::string list;
    for (const auto& u : used) list += u + " ";
    // Names like "Carlito", "Carlito-Bold", "Caladea-Regular".
    const auto uses = [&](const std::string& family) {
        return std::any_of(used.begin(), used.end(),
                           [&](const std::string& u) { return u == family || u.rfind(family + "-", 0) == 0; });
    };
    for (const char* standIn : {"Carlito", "Caladea", "LiberationSans", "LiberationSerif", "LiberationMono"})
        EXPECT_TRUE(uses(standIn)) << standIn << " not used; the PDF uses: " << list;
    for (const auto& u : used) EXPECT_EQ(u.find("DejaVu"), std::string::npos) << "text fell back to " << u;
}

}   // namespace
