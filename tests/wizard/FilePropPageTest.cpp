// The File Properties page: its texts and tooltips, the file dialog and the type check, the
// output folder, the recording's name, and the free-space question of Next.

#include "WizardTestSupport.h"

#include "platform/debug/DebugOutput.h"
#include "platform/disk/FreeSpace.h"
#include "wizard/OutputFileName.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <fstream>

using wizardtest::Settle;
using wizardtest::SheetFixture;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MiB = 1u << 20;

std::string Edit(CFilePropPage& page, int id) { return page.Item<QLineEdit>(id)->text().toStdString(); }

TEST(FileProp, FirstVisitShowsTextsAndTooltipsAndNoPaths) {
    SheetFixture f;
    f.ToFileProperties();
    CFilePropPage& page = f.Sheet().FilePropPage();
    const std::pair<int, const char*> texts[] = {
        {1008, "Input File"},
        {1009, "Click Browse to select the PowerPoint presentation that you want to convert. "},
        {1010, "Output Folder"},
        {1011, "Click Browse to select a folder for the output video file."}};
    for (auto [id, text] : texts) EXPECT_EQ(page.Item<QLabel>(id)->text().toStdString(), text) << id;
    const std::pair<int, const char*> tips[] = {
        {1004, "Input file name."},
        {1005, "Output folder path."},
        {1006, "Click to select the PowerPoint presentation file you wish to convert."},
        {1007, "Click to select the destination folder for the output video file."}};
    for (auto [id, tip] : tips) EXPECT_EQ(page.GetDlgItem(id)->toolTip().toStdString(), tip) << id;
    EXPECT_TRUE(page.Item<QLineEdit>(1004)->isReadOnly());
    EXPECT_TRUE(page.Item<QLineEdit>(1005)->isReadOnly());
    EXPECT_EQ(Edit(page, 1004), "");
    EXPECT_EQ(page.PPTFileName(), "");
    EXPECT_FALSE(f.Sheet().button(QWizard::NextButton)->isEnabled());
}

TEST(FileProp, TheTypeCheckAcceptsPresentationsOnly) {
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {{"Deck.ppt", true},   {"Deck.PPTX", true},
                          {"Show.pps", true},   {"Show.PpSx", true},
                          {"Open.odp", true},   {"Macro.pptm", true},
                          {"Macro.ppsm", true}, {"Deck.final.ppt", true},
                          {"notes.txt", false}, {"Deck.ppt.bak", false},
                          {"ppt", false},       {"Deck.pptxx", false},
                          {"Deck.potx", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsPresentationFileName(std::string("/some/where/") + c.name), c.accepted) << c.name;
}

TEST(FileProp, ChoosingAPresentationSetsTheFolderAndTheRecordingName) {
    struct Case {
        const char* file;
        const char* recording;
    };
    const Case cases[] = {{"Deck.final.ppt", "Deck.final.avi"},
                          {"Q3 Review.pptx", "Q3 Review.avi"},
                          {"Talk.odp", "Talk.avi"},
                          {"Macro.PPSM", "Macro.avi"}};
    for (const Case& c : cases) {
        SheetFixture f;
        const std::string path = (f.dir / c.file).string();
        std::ofstream(path) << "deck";
        f.ToFileProperties();
        f.ChoosePresentation(path);
        CFilePropPage& page = f.Sheet().FilePropPage();
        EXPECT_EQ(page.PPTFileName(), path);
        EXPECT_EQ(Edit(page, 1005), f.dir.Path().string());
        EXPECT_EQ(page.AVIFileName(), (f.dir / c.recording).string()) << c.file;
        EXPECT_TRUE(f.Sheet().button(QWizard::NextButton)->isEnabled());
        EXPECT_TRUE(f.answers.AllUsed());
    }
}

TEST(FileProp, TheFileDialogOffersPresentationsAndOpensAgainAfterAWrongType) {
    SheetFixture f;
    const std::string notes = (f.dir / "notes.txt").string();
    std::ofstream(notes) << "text";
    f.ToFileProperties();
    CFilePropPage& page = f.Sheet().FilePropPage();

    // What the dialog offers.
    QStringList filters;
    QString defaultSuffix;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog) {
            filters = dialog->nameFilters();
            defaultSuffix = dialog->defaultSuffix();
        }
    });
    f.answers.FileDialog("");
    page.OnBnClickedBrowseFile();
    ASSERT_EQ(filters.size(), 1);
    EXPECT_EQ(filters[0].toStdString(),
              "PowerPoint Presentation Files (*.ppt *.pptx *.pps *.ppsx *.odp *.pptm *.ppsm)");
    EXPECT_EQ(defaultSuffix.toStdString(), "ppt");
    EXPECT_EQ(page.PPTFileName(), "");

    // A wrong type, then Cancel in the second dialog: nothing chosen.
    f.answers.FileDialog(notes);
    f.answers.MessageBox(QMessageBox::Ok);
    f.answers.FileDialog("");
    page.OnBnClickedBrowseFile();
    ASSERT_EQ(f.answers.Boxes().size(), 1u);
    EXPECT_EQ(f.answers.Boxes()[0].text, "FileType Error: Invalid File Type Selected");
    EXPECT_EQ(f.answers.Boxes()[0].title, "Velmora");
    EXPECT_EQ(f.answers.Boxes()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(page.PPTFileName(), "");
    EXPECT_EQ(page.AVIFileName(), "");
    EXPECT_FALSE(f.Sheet().button(QWizard::NextButton)->isEnabled());

    // A wrong type, then the deck in the second dialog.
    f.answers.FileDialog(notes);
    f.answers.MessageBox(QMessageBox::Ok);
    f.answers.FileDialog(f.deck);
    page.OnBnClickedBrowseFile();
    Settle();
    EXPECT_EQ(page.PPTFileName(), f.deck);
    EXPECT_EQ(page.AVIFileName(), (f.dir / "Deck.final.avi").string());
    EXPECT_TRUE(f.Sheet().button(QWizard::NextButton)->isEnabled());

    // A wrong type after a good choice keeps the good choice.
    f.answers.FileDialog(notes);
    f.answers.MessageBox(QMessageBox::Ok);
    f.answers.FileDialog("");
    page.OnBnClickedBrowseFile();
    EXPECT_EQ(page.PPTFileName(), f.deck);
    EXPECT_EQ(page.AVIFileName(), (f.dir / "Deck.final.avi").string());
    EXPECT_EQ(f.answers.Unexpected(), 0);
    EXPECT_TRUE(f.answers.AllUsed());
}

TEST(FileProp, AnotherOutputFolderChangesOnlyTheRecordingPath) {
    SheetFixture f;
    const fs::path out = f.dir / "out";
    fs::create_directory(out);
    f.ToFileProperties();
    f.ChoosePresentation(f.deck);
    CFilePropPage& page = f.Sheet().FilePropPage();
    f.answers.FileDialog(out.string());
    page.OnBnClickedBrowsePath();
    EXPECT_EQ(Edit(page, 1005), out.string());
    EXPECT_EQ(page.AVIFileName(), (out / "Deck.final.avi").string());
    EXPECT_EQ(page.PPTFileName(), f.deck);
    // Choosing the presentation again brings its own folder back.
    f.ChoosePresentation(f.deck);
    EXPECT_EQ(page.AVIFileName(), (f.dir / "Deck.final.avi").string());
    EXPECT_TRUE(f.answers.AllUsed());
}

TEST(FileProp, RecordingNamesFromFolderAndPresentation) {
    testsupport::TempDir dir;
    const fs::path folder = dir / "Out";
    fs::create_directory(folder);
    struct Case {
        std::string path, presentation, extension, expected;
        bool ok;
    };
    const Case cases[] = {
        {folder.string(), "/talks/Q3 Review.pptx", ".avi", (folder / "Q3 Review.avi").string(), true},
        {folder.string() + "/", "/talks/Deck.final.ppt", ".avi", (folder / "Deck.final.avi").string(), true},
        {folder.string() + "/../Out", "/talks/Deck.ppt", ".mpg", (folder / "Deck.mpg").string(), true},
        // A folder deleted before Next: taken as the file path itself.
        {(dir / "gone").string(), "/talks/Deck.ppt", ".avi", (dir / "gone").string(), true},
        {"", "/talks/Deck.ppt", ".avi", "", false},
        {folder.string(), "", ".avi", folder.string(), false},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(MakeOutputFileName(path, c.presentation, c.extension), c.ok) << c.path;
        EXPECT_EQ(path, c.expected) << c.path;
    }
}

TEST(FileProp, EnoughFreeSpaceMeansMoreThanAHundredWholeMebibytes) {
    struct Case {
        std::uint64_t bytes;
        bool enough;
    };
    const Case cases[] = {{0, false},
                          {100 * MiB, false},
                          {101 * MiB - 1, false},
                          {100 * MiB + 1000, false},
                          {101 * MiB, true},
                          {3 * 1024 * MiB, true},
                          {(std::uint64_t(4) << 30) - 1, true},
                          {std::uint64_t(4) << 30, true},
                          {std::uint64_t(5) << 40, true}};
    for (const Case& c : cases) EXPECT_EQ(IsEnoughFreeSpace(c.bytes), c.enough) << c.bytes;
}

TEST(FileProp, NextAsksWhenTheOutputFolderHasLittleRoom) {
    struct Case {
        const char* name;
        bool queryWorks;
        std::uint64_t bytes;
        bool asked;
        QMessageBox::StandardButton answer;
        bool movesOn;
    };
    const Case cases[] = {
        {"101 MiB", true, 101 * MiB, false, QMessageBox::NoButton, true},
        {"100 MiB, No", true, 100 * MiB, true, QMessageBox::No, false},
        {"100 MiB, Yes", true, 100 * MiB, true, QMessageBox::Yes, true},
        {"query fails", false, 0, true, QMessageBox::No, false},
    };
    for (const Case& c : cases) {
        SheetFixture f;
        f.ToFileProperties();
        f.ChoosePresentation(f.deck);
        std::string askedFor;
        f.Sheet().FilePropPage().SetFreeSpaceQuery([&](const std::string& folder, std::uint64_t& bytes) {
            askedFor = folder;
            bytes = c.bytes;
            return c.queryWorks;
        });
        if (c.asked) f.answers.MessageBox(c.answer);
        platform::DebugCapture debug;
        f.Press(QWizard::NextButton);
        EXPECT_EQ(askedFor, f.dir.Path().string()) << c.name;
        EXPECT_EQ(f.CurrentIndex(), c.movesOn ? 2 : 1) << c.name;
        EXPECT_EQ(f.answers.Boxes().size(), c.asked ? 1u : 0u) << c.name;
        if (c.asked) {
            EXPECT_EQ(
                f.answers.Boxes()[0].text,
                "The Application's performance may be affected due to low available disk space on the destination "
                "drive.\n Do you wish to continue?");
            EXPECT_EQ(f.answers.Boxes()[0].title, "Velmora");
            EXPECT_EQ(f.answers.Boxes()[0].buttons, QMessageBox::Yes | QMessageBox::No);
        }
        EXPECT_EQ(debug.Contains("GetDiskFreeSpaceEx failed.\n"), !c.queryWorks) << c.name;
        EXPECT_EQ(f.answers.Unexpected(), 0) << c.name;
    }
}

TEST(FileProp, TheFreeSpaceIsThatOfTheFileSystemHoldingTheFolder) {
    testsupport::TempDir dir;
    std::uint64_t bytes = 0;
    ASSERT_TRUE(platform::disk::FreeBytesAvailable(dir.Path().string(), bytes));
    const auto space = fs::space(dir.Path());
    // Other programs write meanwhile: the same file system within a few MiB.
    EXPECT_NEAR(double(bytes), double(space.available), double(64 * MiB));
    EXPECT_FALSE(platform::disk::FreeBytesAvailable((dir / "missing").string(), bytes));
    EXPECT_FALSE(platform::disk::FreeBytesAvailable("", bytes));
}

}   // namespace
