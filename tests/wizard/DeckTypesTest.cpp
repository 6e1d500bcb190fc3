// The presentation types the file dialog accepts beyond PowerPoint's four: OpenDocument (.odp)
// and macro-enabled decks (.pptm, .ppsm) open in the slide show engine as the container opens
// them, a macro-enabled show does not start a show of its own, and a deck's macro never runs.

#include "OfficeTestSupport.h"

#include "platform/office/OfficeProcesses.h"
#include "slideshow/PowerPointObjects.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "wizard/OutputFileName.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace platform::com;
using namespace officetest;
using namespace std::chrono_literals;

namespace {

// A deck of real slides under another OOXML content type: what a .pptm or .ppsm carries.
void WriteWithContentType(const fs::path& from, const fs::path& to, const std::string& contentType) {
    const char* script = R"(import sys, zipfile
src = zipfile.ZipFile(sys.argv[1]); dst = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)
for item in src.infolist():
    data = src.read(item.filename)
    if item.filename == '[Content_Types].xml':
        data = data.replace(b'application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml',
                            sys.argv[3].encode())
    dst.writestr(item, data)
dst.close()
)";
    const auto run = testsupport::Run({"python3", "-c", script, from.string(), to.string(), contentType});
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

// A flat OpenDocument deck of two slides whose Basic macro, bound to the document's load event,
// writes `marker`.
void WriteMacroDeck(const fs::path& path, const fs::path& marker) {
    std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:script="urn:oasis:names:tc:opendocument:xmlns:script:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:ooo="http://openoffice.org/2004/office" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:scripts>
  <office:script script:language="ooo:Basic">
   <ooo:libraries>
    <ooo:library-embedded ooo:name="Standard">
     <ooo:module ooo:name="Module1">
      <ooo:source-code>Sub Mark
  Open ")" << marker.string()
                        << R"(" For Output As #1
  Print #1, "ran"
  Close #1
End Sub</ooo:source-code>
     </ooo:module>
    </ooo:library-embedded>
   </ooo:libraries>
  </office:script>
  <office:event-listeners>
   <script:event-listener script:language="ooo:script" script:event-name="dom:load" xlink:href="vnd.sun.star.script:Standard.Module1.Mark?language=Basic&amp;location=document"/>
  </office:event-listeners>
 </office:scripts>
 <office:body><office:presentation><draw:page draw:name="one"/><draw:page draw:name="two"/></office:presentation></office:body>
</office:document>
)";
}

TEST(DeckTypes, OpenDocumentAndMacroEnabledDecksOpenAndRunNoMacro) {
    testsupport::TempDir dir;
    const fs::path sample = RealDecks() / "SampleShow.pptx";
    const fs::path pptm = dir / "Macro Deck.pptm";
    const fs::path ppsm = dir / "Macro Show.ppsm";
    WriteWithContentType(sample, pptm, "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml");
    WriteWithContentType(sample, ppsm, "application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml");
    const fs::path marker = dir / "the macro ran";
    WriteMacroDeck(dir / "With Macro.fodp", marker);
    const fs::path odp = testsupport::ConvertDecks({dir / "With Macro.fodp"}, "odp", dir.Path(), dir / "profile").at(0);
    const fs::path sampleOdp = testsupport::ConvertDecks({sample}, "odp", dir / "converted", dir / "profile").at(0);
    fs::remove(marker);
    const auto inside = testsupport::Run(
        {"python3", "-c", "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
         odp.string()});
    ASSERT_NE(inside.out.find("Basic/Standard/Module1.xml"), std::string::npos) << "the deck carries its macro";

    CoInitialize();
    ppt::CApplication app;
    ASSERT_TRUE(app.CreateDispatch("PowerPoint.Application"));
    {
        ppt::CPresentations presentations(app.get_Presentations());
        struct Case {
            fs::path deck;
            int slides;
        };
        const Case cases[] = {{sampleOdp, -1}, {odp, 2}, {pptm, -1}, {ppsm, -1}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.deck.filename().string());
            EXPECT_TRUE(IsPresentationFileName(c.deck.string()));
            ppt::CPresentation presentation;
            try {
                presentation =
                    ppt::CPresentation(presentations.Open(c.deck.string(), ppt::msoFalse, ppt::msoTrue, ppt::msoFalse));
            } catch (const DispatchException& e) {
                ADD_FAILURE() << "failed with 0x" << std::hex << e.Result();
                continue;
            }
            ppt::CSlides slides(presentation.get_Slides());
            if (c.slides > 0) EXPECT_EQ(slides.get_Count(), c.slides);
            else EXPECT_GE(slides.get_Count(), 1);
            // No show of the office's own (a show file would start one, full screen).
            RunEventsFor(1500ms);
            auto office = FindWindowByClass("libreoffice");
            EXPECT_FALSE(office && office->viewable) << "the office opened a window of its own";
            presentation.Close();
        }
    }
    EXPECT_FALSE(fs::exists(marker)) << "the deck's macro ran";
    EXPECT_NO_THROW(app.Quit());
    app.ReleaseDispatch();
    CoUninitialize();
    EXPECT_TRUE(platform::office::OurOfficeProcessIds().empty());
}

}   // namespace
