// The wizard on a real X server (private Xvfb with openbox, 1280 by 1024 unless --screen=WxH
// says otherwise): each of the five pages and a help topic as the screen shows them. The screenshots land in
// <build>/screenshots for a look by eye; the test checks that what is on screen is the page:
// the watermark on the exterior pages, the header bitmap on the interior ones.

#include "WizardTestSupport.h"

#include "platform/help/HtmlHelp.h"
#include "resources/Resources.h"
#include "resources/WizardArt.h"
#include "settings/RegSettings.h"
#include "support/PrivateDisplay.h"
#include "support/PrivateSound.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <string>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
testsupport::PrivateDisplay* g_display = nullptr;

fs::path ShotFolder() {
    fs::path folder =
        fs::path(std::getenv("VELMORA_BINARY_DIR") ? std::getenv("VELMORA_BINARY_DIR") : ".") / "screenshots";
    fs::create_directories(folder);
    return folder;
}

bool Near(QRgb a, QRgb b, int tolerance = 30) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Until the screen shows what `shown` expects at the widget's place (painting is asynchronous).
QImage ShotWhen(QWidget* widget, const std::string& file, const std::function<bool(const QImage&, QRect)>& shown) {
    QImage shot;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        wizardtest::Settle();
        widget->repaint();
        wizardtest::Settle();
        if (g_display->Screenshot(file) && shot.load(QString::fromStdString(file))) {
            const QRect where(widget->mapToGlobal(QPoint(0, 0)), widget->size());
            if (shown(shot, where)) return shot;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

TEST(WizardScreen, FivePagesAndAHelpTopicAsTheScreenShowsThem) {
    wizardtest::SheetFixture f;
    CRegSettings().WriteNumber(kSectionAVSettings, "CaptureSound", 1);
    CWizardPropSheet& sheet = f.Sheet();
    sheet.move(40, 40);
    testsupport::XSession x;
    ASSERT_TRUE(x.Ok());
    const QImage watermark = resources::LoadBitmap(resources::IDB_WATERMARK);
    const QImage header = resources::LoadBitmap(resources::IDB_HEADER);
    const char* const names[] = {"1-welcome", "2-file-properties", "3-audio-video", "4-capture-mode", "5-finish"};
    for (int i = 0; i < 5; ++i) {
        if (i == 1) f.ToFileProperties();
        if (i == 2) {
            f.ChoosePresentation(f.deck);
            f.Press(QWizard::NextButton);
        }
        if (i > 2) f.Press(QWizard::NextButton);
        ASSERT_EQ(f.CurrentIndex(), i);
        QWidget* page = sheet.currentPage();
        const std::string file = (ShotFolder() / (std::string("wizard-") + names[i] + ".png")).string();
        QImage shot;
        if (i == 0 || i == 4) {
            // The picture band of the watermark fills the page's left edge, white its right.
            shot = ShotWhen(page, file, [&](const QImage& s, QRect r) {
                return Near(s.pixel(r.left() + 2, r.top() + 2), watermark.pixel(2, 2)) &&
                       Near(s.pixel(r.left() + 2, r.bottom() - 2), watermark.pixel(2, watermark.height() - 3)) &&
                       Near(s.pixel(r.right() - 2, r.bottom() - 2), qRgb(255, 255, 255));
            });
        } else {
            // The header bitmap is in the band above the page, right of the titles.
            shot = ShotWhen(&sheet, file, [&](const QImage& s, QRect r) {
                const QImage band =
                    s.copy(r.intersected(s.rect())).copy(0, 0, r.width(), page->mapTo(&sheet, QPoint()).y());
                for (int y = 0; y + 49 <= band.height(); ++y)
                    for (int left = band.width() / 2; left + 49 <= band.width(); ++left)
                        if (Near(band.pixel(left + 5, y + 8), header.pixel(5, 8), 12) &&
                            Near(band.pixel(left + 24, y + 40), header.pixel(24, 40), 12) &&
                            Near(band.pixel(left + 40, y + 30), header.pixel(40, 30), 12))
                            return true;
                return false;
            });
        }
        EXPECT_FALSE(shot.isNull()) << names[i] << " never showed on screen; see " << file;
        // The frame is a border below as on the sides: no resize handle strip under the wizard.
        const auto extents = x.Property32(xcb_window_t(sheet.winId()), "_NET_FRAME_EXTENTS");
        ASSERT_EQ(extents.size(), 4u);
        EXPECT_EQ(extents[3], extents[0]) << names[i] << ": a strip under the wizard";
    }
    // A help topic: F1 on the Audio and Video Settings page.
    f.Press(QWizard::BackButton);
    f.Press(QWizard::BackButton);
    ASSERT_EQ(f.CurrentIndex(), 2);
    sheet.AVSettingPage().OnHelp();
    QWidget* help = platform::help::HelpWindow();
    ASSERT_NE(help, nullptr);
    const std::string file = (ShotFolder() / "help-screen-3.png").string();
    const QImage shot = ShotWhen(help, file, [&](const QImage& s, QRect r) {
        // The topic's heading colour is on screen inside the help window.
        for (int y = r.top(); y < std::min(r.top() + 120, s.height()); ++y)
            for (int column = r.left(); column < std::min(r.right(), s.width()); ++column)
                if (Near(s.pixel(column, y), qRgb(16, 46, 96), 10)) return true;
        return false;
    });
    EXPECT_FALSE(shot.isNull()) << "the help topic never showed; see " << file;
    EXPECT_EQ(platform::help::HelpWindowTitle(), "Step 3: Audio and Video Settings");
    help->close();
}

// Help asked for while the wizard runs modally: the help window comes to the front with the
// focus, a second F1 brings it back once the wizard is in front again, and closing it hands
// the focus back to the wizard.
TEST(WizardScreen, HelpComesToTheFrontOfTheModalWizardAndGivesTheFocusBack) {
    // A sheet that is shown for the first time modally, as the program shows it.
    registrytest::ScopedHive hive;
    CWizardPropSheet sheet(102, nullptr, 0);
    testsupport::XSession x;
    ASSERT_TRUE(x.Ok());
    auto waitFor = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            wizardtest::Settle();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // The help window is in front when it holds the focus and no window of ours stacks above it.
    auto inFront = [&](xcb_window_t window) {
        const auto stacking = x.Property32(x.Root(), "_NET_CLIENT_LIST_STACKING");
        return x.ActiveWindow() == window && !stacking.empty() && stacking.back() == window;
    };
    auto pressF1 = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(sheet.currentPage(), &press);
    };
    bool helpInFront = false, helpInFrontAgain = false, wizardInFront = false, focusBack = false;
    std::string windows;   // what the window manager had at the end, for a failure to show
    QTimer::singleShot(0, &sheet, [&] {
        const auto wizard = xcb_window_t(sheet.winId());
        // Asked again until the window manager has taken the newly shown wizard on.
        wizardInFront = waitFor([&] {
            x.Activate(wizard);
            return inFront(wizard);
        });
        pressF1();
        QWidget* help = platform::help::HelpWindow();
        if (help) {
            const auto helpWindow = xcb_window_t(help->winId());
            helpInFront = waitFor([&] { return inFront(helpWindow); });
            waitFor([&] {
                x.Activate(wizard);
                return inFront(wizard);
            });
            pressF1();
            helpInFrontAgain = waitFor([&] { return inFront(helpWindow); });
            help->close();
            focusBack = waitFor([&] { return x.ActiveWindow() == wizard; });
        }
        const auto check = x.Property32(x.Root(), "_NET_SUPPORTING_WM_CHECK");
        windows = std::string(!check.empty() && x.Exists(check[0]) ? "" : "no window manager; ") + "wizard " +
                  std::to_string(wizard) + (x.IsMapped(wizard) ? " mapped" : " unmapped") + ", active " +
                  std::to_string(x.ActiveWindow()) + ", stacking:";
        for (auto w : x.Property32(x.Root(), "_NET_CLIENT_LIST_STACKING"))
            windows += " " + std::to_string(w) + " \"" + x.WmName(w) + "\"";
        sheet.reject();
    });
    sheet.DoModal();
    EXPECT_TRUE(wizardInFront) << "the modal wizard never held the focus; " << windows;
    EXPECT_TRUE(helpInFront) << "F1 left the help window behind the wizard; " << windows;
    EXPECT_TRUE(helpInFrontAgain) << "a second F1 did not bring the help window back to the front; " << windows;
    EXPECT_TRUE(focusBack) << "closing help did not hand the focus back to the wizard; " << windows;
}

// Run on a 3840 by 2160 display (its own ctest entry): the settings page offers the screen's size
// first, and Next takes it.
TEST(WizardScreen, OnAnUltraHdDesktopTheDefaultSizeIsTheScreens) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (screen.width() != 3840 || screen.height() != 2160) GTEST_SKIP() << "needs a 3840 by 2160 display";
    wizardtest::SheetFixture f;
    f.ToAVSettings();
    ASSERT_EQ(f.CurrentIndex(), 2);
    CAVSettingPage& page = f.Sheet().AVSettingPage();
    EXPECT_EQ(page.Item<QComboBox>(1014)->currentText(), "3840x2160");
    f.Press(QWizard::NextButton);
    ASSERT_EQ(f.CurrentIndex(), 3);
    EXPECT_EQ(page.ResolutionWidth(), 3840);
    EXPECT_EQ(page.ResolutionHeight(), 2160);
}

}   // namespace

int main(int argc, char** argv) {
    // --screen=WxH: the private display's size.
    std::string size = "1280x1024";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--screen=", 9) == 0) size = argv[i] + 9;
    testsupport::PrivateDisplay display(size + "x24", true);
    if (!display.Ok()) {
        std::fprintf(stderr, "could not start Xvfb/openbox\n");
        return 1;
    }
    g_display = &display;
    // One microphone, so that the settings page shows its sound half in use.
    testsupport::PrivateAlsaConfig sound(testsupport::PrivateAlsaConfig::StereoOnlyPcm("!default", "Test microphone"));
    unsetenv("QT_QPA_PLATFORM");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
