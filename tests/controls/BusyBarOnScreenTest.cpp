// Two bars in a shown dialog on a real X server, as the progress dialog holds them: the bar
// that gets a native window for its messages still paints inside the dialog, animates there,
// and the other bar shows its progress. What the X server shows is read back from the screen.

#include "BusyBarImage.h"
#include "support/Wait.h"

#include "controls/BusyProgressCtrl.h"
#include "platform/window/Messages.h"
#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <memory>
#include <set>

using namespace busybar_test;

namespace {

// What the X server shows of a bar, read from the screen at the bar's place.
QImage OnScreen(CBusyProgressCtrl& bar) {
    const QPoint at = bar.mapToGlobal(QPoint(0, 0));
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, at.x(), at.y(), bar.width(), bar.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

}   // namespace

TEST(BusyBarOnScreen, AnimatedAndProgressBarsInADialog) {
    QDialog dialog;
    dialog.setFixedSize(260, 100);
    auto* merge = new CBusyProgressCtrl(10, 0);
    auto* convert = new CBusyProgressCtrl(10, 0);
    ASSERT_TRUE(merge->Create(QRect(22, 42, 205, 8), &dialog, 1052));
    ASSERT_TRUE(convert->Create(QRect(22, 64, 205, 8), &dialog, 1051));
    merge->SetDisplayMode(2);
    merge->SetPosition(55);
    convert->SetStepDelay(20);
    convert->SetBusyPattern(2);
    convert->ResetPosition();
    convert->StartAnimation();   // gives the bar its native window
    dialog.show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return dialog.isVisible() && convert->internalWinId() != 0; }));

    // The busy bar's lit block is seen moving on the screen.
    std::set<int> litSeen;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        const auto lit = LitBlocks(OnScreen(*convert), Blocks205());
        if (lit.size() == 1) litSeen.insert(lit[0]);
        return litSeen.size() >= 4;
    })) << "lit blocks seen: "
        << litSeen.size();
    convert->StopAnimation();

    // The progress bar shows five blocks and a half, pixel for pixel.
    std::vector<BlockLook> looks(10);
    for (int i = 0; i < 5; ++i) looks[i].lit = true;
    looks[5].partial = 9;
    const QImage want = Expected(205, 8, Blocks205(), looks, merge->GetBackgroundColour());
    std::string difference;
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            difference = FirstDifference(OnScreen(*merge), want);
            return difference.empty();
        },
        std::chrono::seconds(10)))
        << difference;
}

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_app = std::make_unique<QApplication>(m_argc, m_argv); }
    // Before the display goes: Qt ends the process when its display vanishes under it.
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[32] = "busy_progress_x11_test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay::InstallForAllTests("640x480x24", true);
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);
    return RUN_ALL_TESTS();
}
