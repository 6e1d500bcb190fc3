#pragma once
// The fixture of the container's tests with a real slide show: LibreOffice plays decks built
// here, inside the container, on a private X display with openbox; the real recorder records
// when Play runs. Each test ends what it started: the capture thread and the office.

#include "slideshow/PptContainerDlg.h"
#include "support/PrivateDisplay.h"
#include "support/TempDir.h"
#include "SlideShowTestSupport.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>

namespace slideshowtest {

inline constexpr std::uint32_t kRed = 0xC00000, kGreen = 0x00A000, kBlue = 0x0000C0;
inline constexpr int kButtonHeight = 23;

// Each colour channel within a small tolerance.
bool NearColour(std::uint32_t actual, std::uint32_t expected);
// The colour fills the capture rectangle (checked at its centre and near its corners).
bool CaptureShows(testsupport::XSession& x, platform::HWND container, std::uint32_t colour);
// The view's state as the engine reports it (1 running, 2 paused).
int ViewState(CPptContainerDlg& dialog);

// Presses Finish on the progress dialog once it shows its result, as the user would, and notes
// what it showed.
class ProgressDialogFinisher : public QObject {
public:
    ProgressDialogFinisher();
    const std::vector<std::string>& Shown() const { return m_shown; }

private:
    void Poll();
    QTimer* m_timer;
    std::vector<std::string> m_shown;
};

class ContainerShowTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<CPptContainerDlg> Make(const std::filesystem::path& deck, int mode, int width, int height,
                                           bool recordAutomatically, float interval = 2.0f);
    // A script whose failure closes the dialog.
    static std::unique_ptr<ModalScript> ScriptFor(CPptContainerDlg& dialog);
    static bool Started(CPptContainerDlg& d) { return d.m_bStartedCompletely; }
    // Started, and the X server has the container where and as large as it was last asked to
    // be (the window manager applies a move or resize some time after it was asked for).
    static bool Settled(CPptContainerDlg& d);

    static testsupport::TempDir* s_decks;
    static std::filesystem::path s_threeSlides, s_twoSlides, s_timed;
    testsupport::TempDir m_dir;
    testsupport::XSession x;
    MessageBoxWatcher watcher;
    ProgressDialogFinisher finisher;
};

// The main of every container test binary: a private display, a registry of its own, Qt; withEngine
// also the container's window class and the slide show engine, with generous limits.
// displaySize: the private display's, "WxHxD".
int RunContainerTests(int argc, char** argv, bool withEngine, const char* displaySize = "1024x768x24");
inline int RunContainerShowTests(int argc, char** argv) { return RunContainerTests(argc, argv, true); }
// The private display of the running test binary.
testsupport::PrivateDisplay* TestDisplay();

}   // namespace slideshowtest
