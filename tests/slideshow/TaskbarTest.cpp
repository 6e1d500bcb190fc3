// The taskbar layer on a real X server with a real window manager: panels are the desktop's dock
// windows; hiding and showing them, and showing again whatever was hidden.

#include "platform/window/Taskbar.h"
#include "support/PrivateDisplay.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using testsupport::XSession;

bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

bool Contains(const std::vector<platform::HWND>& windows, xcb_window_t w) {
    return std::find(windows.begin(), windows.end(), w) != windows.end();
}

class TaskbarTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::ShowTaskbar(true);
        for (xcb_window_t w : m_panels) x.Destroy(w);
    }
    xcb_window_t MakePanel() {
        xcb_window_t w = x.CreatePanel(0, 0, 200, 24);
        m_panels.push_back(w);
        EXPECT_TRUE(Eventually([&] { return x.IsMapped(w); }));
        return w;
    }
    testsupport::XSession x;
    std::vector<xcb_window_t> m_panels;
};

TEST_F(TaskbarTest, WithoutPanelsNothingHappens) {
    ASSERT_TRUE(x.Ok());
    EXPECT_TRUE(platform::FindTaskbarWindows().empty());
    EXPECT_FALSE(platform::ShowTaskbar(false));
    EXPECT_TRUE(platform::HiddenTaskbarWindows().empty());
    EXPECT_FALSE(platform::ShowTaskbar(true));
}

TEST_F(TaskbarTest, HidesEveryPanelAndShowsThemAgain) {
    ASSERT_TRUE(x.Ok());
    const xcb_window_t top = MakePanel();
    const xcb_window_t bottom = MakePanel();
    const auto found = platform::FindTaskbarWindows();
    EXPECT_TRUE(Contains(found, top));
    EXPECT_TRUE(Contains(found, bottom));

    EXPECT_TRUE(platform::ShowTaskbar(false));
    EXPECT_TRUE(Eventually([&] { return !x.IsMapped(top) && !x.IsMapped(bottom); }));
    EXPECT_EQ(platform::HiddenTaskbarWindows().size(), 2u);
    // Hiding again finds nothing visible.
    EXPECT_FALSE(platform::ShowTaskbar(false));

    EXPECT_TRUE(platform::ShowTaskbar(true));
    EXPECT_TRUE(Eventually([&] { return x.IsMapped(top) && x.IsMapped(bottom); }));
    EXPECT_TRUE(platform::HiddenTaskbarWindows().empty());
}

TEST_F(TaskbarTest, PanelHiddenByItsOwnerStaysHidden) {
    ASSERT_TRUE(x.Ok());
    const xcb_window_t panel = MakePanel();
    const xcb_window_t ownersHidden = MakePanel();
    x.Unmap(ownersHidden);   // the panel's owner (this client) hides it itself
    ASSERT_TRUE(Eventually([&] { return !x.IsMapped(ownersHidden); }));

    EXPECT_TRUE(platform::ShowTaskbar(false));
    EXPECT_TRUE(Eventually([&] { return !x.IsMapped(panel); }));
    EXPECT_EQ(platform::HiddenTaskbarWindows(), std::vector<platform::HWND>{panel});

    EXPECT_TRUE(platform::ShowTaskbar(true));
    EXPECT_TRUE(Eventually([&] { return x.IsMapped(panel); }));
    EXPECT_FALSE(x.IsMapped(ownersHidden));
}

TEST_F(TaskbarTest, GuardShowsPanelsAgainWhenItGoes) {
    ASSERT_TRUE(x.Ok());
    const xcb_window_t panel = MakePanel();
    {
        platform::TaskbarGuard guard;
        EXPECT_TRUE(guard.Hide());
        EXPECT_TRUE(Eventually([&] { return !x.IsMapped(panel); }));
    }
    EXPECT_TRUE(Eventually([&] { return x.IsMapped(panel); }));
}

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay display("1024x768x24");
    if (!display.Ok() || !testsupport::XSession().WaitForWindowManager()) return 1;
    return RUN_ALL_TESTS();
}
