/*
 * Sets up and runs tests that play slide decks in the container dialog on a private X display.
 * RunContainerTests prepares the process (display, temporary registry, office registration and
 * time limits) before any test starts. Suite set-up then builds solid-colour decks once, and each
 * test resets the shared recording state and settings before it makes its dialog. The helpers tell
 * from screen pixels and window geometry when a slide is really on show. Tear-down waits for
 * capture and office processes to end, so that no test runs into the next.
 */
#include "ContainerShowFixture.h"

#include "common/ContainerGlobals.h"
#include "common/RecordingState.h"
#include "convert/WaitDlg.h"

#include <QPushButton>
#include "platform/office/OfficeAutomationServer.h"
#include "platform/office/OfficeOptions.h"
#include "platform/window/Windows.h"
#include "recorder/Recorder.h"
#include "settings/RegSettings.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace slideshowtest {
namespace {
// Points at a local of RunContainerTests, so it is null except while the tests run.
testsupport::PrivateDisplay* g_display = nullptr;
}

// Compares each 8-bit channel on its own, with a difference of 12 still accepted: 0x20 against
// 0x2C passes, against 0x2D fails. The top byte is ignored.
bool NearColour(std::uint32_t actual, std::uint32_t expected) {
    for (int shift : {0, 8, 16}) {
        const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > 12) return false;
    }
    return true;
}

// Samples the centre and a point a tenth in from each corner, so a half-drawn slide fails. The
// slide must fill the area: a 16:9 slide letterboxed in 640x480 has 60-pixel bars, and the upper
// samples at y 48 would hit one.
bool CaptureShows(testsupport::XSession& x, platform::HWND container, std::uint32_t colour) {
    platform::RECT r;
    if (!GetCaptureRect(container, r)) return false;
    for (auto [fx, fy] : {std::pair{0.5, 0.5}, {0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.9, 0.9}}) {
        std::uint32_t rgb = 0;
        const int px = r.left + static_cast<int>(fx * r.Width()), py = r.top + static_cast<int>(fy * r.Height());
        if (!x.ScreenPixel(px, py, rgb) || !NearColour(rgb, colour)) return false;
    }
    return true;
}

int ViewState(CPptContainerDlg& dialog) {
    ppt::CSlideShowView view(dialog.m_pptSlideShowWindow.get_View());
    return view.GetLongProperty(ppt::dispid::SlideShowView_State);
}

// Lives from suite set-up to suite tear-down; derived suites call the base set-up first because
// they build their own decks in this directory.
testsupport::TempDir* ContainerShowTest::s_decks = nullptr;
std::filesystem::path ContainerShowTest::s_threeSlides, ContainerShowTest::s_twoSlides, ContainerShowTest::s_timed;

void ContainerShowTest::SetUpTestSuite() {
    s_decks = new testsupport::TempDir;
    s_threeSlides = BuildSolidDeck(s_decks->Path(), "three.pptx", {kRed, kGreen, kBlue});
    s_twoSlides = BuildSolidDeck(s_decks->Path(), "two.pptx", {kRed, kGreen});
    s_timed = BuildSolidDeck(s_decks->Path(), "timed.pptx", {kRed, kGreen}, 1.0);
    // The deck builder's office left a profile that has been through its first start: every
    // show's office starts from a copy of it (a fresh profile makes the office restart itself
    // once, which is slow and on a loaded machine has cost the connection to it).
    platform::office::OfficeOptions options = platform::office::GetOfficeOptions();
    // Changing a copy of the current options keeps the time limits RunContainerTests has set.
    options.profileTemplate = (s_decks->Path() / "deck-builder-profile").string();
    platform::office::SetOfficeOptions(options);
}

// A timer still fires inside a dialog's own modal loop, where the test's code cannot run on.
ProgressDialogFinisher::ProgressDialogFinisher() : m_timer(new QTimer(this)) {
    connect(m_timer, &QTimer::timeout, this, [this] { Poll(); });
    m_timer->start(50);
}

void ProgressDialogFinisher::Poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<CWaitDlg*>(w);
        if (!dialog || !dialog->isVisible() || dialog->HasEnded() || !dialog->m_ctrlFinish->isVisible()) continue;
        // The text is taken before the click, which may end the dialog.
        m_shown.push_back(dialog->ShownOutput());
        dialog->m_ctrlFinish->click();
    }
}

void ContainerShowTest::TearDownTestSuite() {
    delete s_decks;
    s_decks = nullptr;
}

// A deck that could not be built leaves an empty path; the fatal assertion then keeps the test
// body from running.
void ContainerShowTest::SetUp() {
    ASSERT_FALSE(s_threeSlides.empty() || s_twoSlides.empty() || s_timed.empty()) << "could not build the test decks";
    // The process-wide values of one container run start afresh for each test.
    g_recording.Reset();
    CRegSettings settings;
    settings.WriteString(kSectionFileProperties, "AVIFileName", (m_dir / "talk.avi").string());
    settings.WriteString(kSectionAVSettings, "OutputFormat", "AVI");
    settings.WriteString(kSectionAVSettings, "OutputFileName", (m_dir / "out.avi").string());
    // A default only: a test that needs another rate writes it before making its dialog.
    settings.WriteNumber(kSectionAVSettings, "FrameRate", 5);
    settings.WriteNumber(kSectionFinish, "RunVideo", 0);
}

// Message boxes are printed only for failures already recorded here, not for those the waits below
// add.
void ContainerShowTest::TearDown() {
    if (HasFailure())
        for (const std::string& text : watcher.Texts()) std::cerr << "message box: " << text << "\n";
    // The capture thread and the office of a test must not outlive it.
    EXPECT_TRUE(CRecorder::WaitForCaptureThreads(120000));
    EXPECT_TRUE(WaitFor([] { return OfficeProcessesOfThisTest().empty(); }, std::chrono::seconds(60)))
        << "an office was left running";
}

// The caller owns the dialog. Note that the interval comes last here but third in the dialog's
// constructor.
std::unique_ptr<CPptContainerDlg> ContainerShowTest::Make(const std::filesystem::path& deck, int mode, int width,
                                                          int height, bool recordAutomatically, float interval) {
    return std::make_unique<CPptContainerDlg>(deck.string(), mode, interval, width, height, recordAutomatically,
                                              nullptr);
}

// The window manager may place or size the window after the show has started, and pixels read
// before then would come from the wrong spot. Width and height are compared because QRect's
// right() and bottom() lie one pixel inside the true edge.
bool ContainerShowTest::Settled(CPptContainerDlg& d) {
    platform::RECT client;
    if (!Started(d) || !platform::GetClientRectOnScreen(d.Handle(), client)) return false;
    const QRect asked = d.geometry();
    return client.left == asked.left() && client.top == asked.top() && client.Width() == asked.width() &&
           client.Height() == asked.height();
}

// The script holds a reference to the dialog, so the dialog must outlive it.
std::unique_ptr<ModalScript> ContainerShowTest::ScriptFor(CPptContainerDlg& dialog) {
    return std::make_unique<ModalScript>([&dialog] { dialog.done(1); });
}

testsupport::PrivateDisplay* TestDisplay() { return g_display; }

int RunContainerTests(int argc, char** argv, bool withEngine, const char* displaySize) {
    PostFromHelperProcessIfAsked(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Declared before the QApplication, which connects to the display when built and, as the later
    // local, is destroyed first.
    testsupport::PrivateDisplay display(displaySize);
    if (!display.Ok() || !testsupport::XSession().WaitForWindowManager()) return 1;
    g_display = &display;
    testsupport::TempDir registryDir;
    // The last argument replaces any inherited value, so the tests' settings go to the temporary
    // directory.
    setenv("VELMORA_REGISTRY", (registryDir / "registry.db").c_str(), 1);
    QApplication app(argc, argv);
    if (withEngine) {
        RegisterContainerClass();
        platform::office::RegisterOfficeAutomationServer();
        // A loaded 2-core machine starts an office and its show slowly: generous limits, as a
        // time-out here would only fail a test that was slow, not wrong.
        platform::office::OfficeOptions options = platform::office::GetOfficeOptions();
        options.startTimeout = std::chrono::seconds(180);
        options.loadTimeout = std::chrono::seconds(180);
        options.showStartTimeout = std::chrono::seconds(180);
        platform::office::SetOfficeOptions(options);
    }
    const int result = RUN_ALL_TESTS();
    g_display = nullptr;
    return result;
}

}   // namespace slideshowtest
