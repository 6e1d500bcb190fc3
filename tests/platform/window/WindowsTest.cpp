// Window lookup and handling on a real X server with a window manager: the windows are real
// Qt windows of this process and of a helper process; the questions come from this thread and
// from worker threads, each over its own X connection.

#include "platform/window/Windows.h"
#include "platform/window/X11TestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <future>
#include <unistd.h>

using namespace platform;
using testsupport::WaitFor;

namespace {

bool Contains(const std::vector<HWND>& windows, HWND window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

template <typename F>
auto OnWorkerThread(F f) {
    return std::async(std::launch::async, f).get();
}

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        top.setWindowTitle(QString::fromUtf8(kTitle));
        top.resize(320, 240);
        child = new QWidget(&top);
        child->setAttribute(Qt::WA_NativeWindow);
        child->setGeometry(10, 20, 100, 50);
        top.show();
        handle = top.winId();
        ASSERT_TRUE(WaitFor(
            [&] { return IsWindowVisible(handle) && FindWindow(x11test::kApplicationName, kTitle) == handle; }));
    }

    static constexpr const char* kTitle = "Lookup – Fenster ✓";
    QWidget top;
    QWidget* child = nullptr;
    HWND handle = 0;
};

TEST_F(WindowsTest, FindsTheClientWindowByClassAndTitleFromAnyThread) {
    EXPECT_EQ(FindWindow(x11test::kApplicationName), handle);
    EXPECT_EQ(FindWindow("", kTitle), handle);
    EXPECT_EQ(FindWindow(x11test::kApplicationName, "another title"), 0u);
    EXPECT_EQ(FindWindow("NoSuchClass-4711"), 0u);
    EXPECT_EQ(OnWorkerThread([] { return FindWindow(x11test::kApplicationName, kTitle); }), handle);

    // Enumeration yields the client, not the window manager's frame around it.
    auto windows = EnumTopLevelWindows();
    EXPECT_TRUE(Contains(windows, handle));
    bool sawHandle = false;
    EnumWindows([&](HWND w) {
        sawHandle = sawHandle || w == handle;
        return !sawHandle;
    });
    EXPECT_TRUE(sawHandle);
}

TEST_F(WindowsTest, TitlesClassAndProcess) {
    EXPECT_EQ(GetWindowText(handle), kTitle);
    EXPECT_EQ(GetClassName(handle), x11test::kApplicationName);
    EXPECT_EQ(GetWindowProcessId(handle), static_cast<unsigned long>(getpid()));
    EXPECT_TRUE(OnWorkerThread([&] { return SetWindowText(handle, "Neu – ✓"); }));
    EXPECT_EQ(GetWindowText(handle), "Neu – ✓");
    EXPECT_TRUE(SetWindowText(handle, "plain"));
    EXPECT_EQ(OnWorkerThread([&] { return GetWindowText(handle); }), "plain");
}

TEST_F(WindowsTest, ChildrenAndClientGeometry) {
    const HWND childHandle = child->winId();
    EXPECT_TRUE(Contains(EnumChildWindows(handle), childHandle));
    EXPECT_FALSE(Contains(EnumTopLevelWindows(), childHandle));

    RECT topRect, childRect;
    ASSERT_TRUE(GetClientRectOnScreen(handle, topRect));
    ASSERT_TRUE(OnWorkerThread([&] { return GetClientRectOnScreen(childHandle, childRect); }));
    EXPECT_EQ(topRect.Width(), 320);
    EXPECT_EQ(topRect.Height(), 240);
    EXPECT_EQ(childRect.left - topRect.left, 10);
    EXPECT_EQ(childRect.top - topRect.top, 20);
    EXPECT_EQ(childRect.Width(), 100);
    EXPECT_EQ(childRect.Height(), 50);

    ASSERT_TRUE(MoveWindow(childHandle, 30, 40, 60, 70));
    ASSERT_TRUE(GetClientRectOnScreen(childHandle, childRect));
    EXPECT_EQ(childRect.left - topRect.left, 30);
    EXPECT_EQ(childRect.top - topRect.top, 40);
    EXPECT_EQ(childRect.Width(), 60);
    EXPECT_EQ(childRect.Height(), 70);

    int width = 0, height = 0;
    ASSERT_TRUE(GetScreenSize(width, height));
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
}

TEST_F(WindowsTest, MinimiseRestoreAndBringToTheFront) {
    QWidget other;
    other.setWindowTitle("other window");
    other.show();
    const HWND otherHandle = other.winId();
    ASSERT_TRUE(SetForegroundWindow(otherHandle));
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == otherHandle; }));

    top.showMinimized();
    ASSERT_TRUE(WaitFor([&] { return IsIconic(handle); }));
    EXPECT_TRUE(IsWindowVisible(handle));   // minimised is still shown, as a button of the taskbar
    ASSERT_TRUE(OnWorkerThread([&] { return SetForegroundWindow(handle) && RestoreWindow(handle); }));
    EXPECT_TRUE(WaitFor([&] { return !IsIconic(handle) && GetForegroundWindow() == handle; }));
}

TEST_F(WindowsTest, HideAndShow) {
    ASSERT_TRUE(ShowWindow(handle, false));
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(handle); }));
    ASSERT_TRUE(ShowWindow(handle, true));
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(handle); }));
}

TEST_F(WindowsTest, ReparentsAWindowOfAnotherProcessAndGivesItBack) {
    auto helper = x11test::StartHelper("answer", x11test::kHandshakeMessage);
    ASSERT_NE(helper.window, 0u);
    ASSERT_TRUE(SetParent(helper.window, handle, 5, 6, true));
    EXPECT_TRUE(Contains(EnumChildWindows(handle), helper.window));
    RECT topRect, helperRect;
    ASSERT_TRUE(GetClientRectOnScreen(handle, topRect));
    ASSERT_TRUE(GetClientRectOnScreen(helper.window, helperRect));
    EXPECT_EQ(helperRect.left - topRect.left, 5);
    EXPECT_EQ(helperRect.top - topRect.top, 6);
    // Back to the root window before its host can go.
    ASSERT_TRUE(SetParent(helper.window, 0, 0, 0, false));
    EXPECT_FALSE(Contains(EnumChildWindows(handle), helper.window));
}

TEST(VanishedWindowTest, EveryCallFailsQuietly) {
    HWND gone = 0;
    {
        QWidget window;
        gone = window.winId();
    }
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(gone); }));
    RECT rect;
    EXPECT_EQ(GetWindowText(gone), "");
    EXPECT_EQ(GetClassName(gone), "");
    EXPECT_FALSE(IsWindowVisible(gone));
    EXPECT_FALSE(IsIconic(gone));
    EXPECT_FALSE(SetWindowText(gone, "x"));
    EXPECT_FALSE(SetForegroundWindow(gone));
    EXPECT_FALSE(RestoreWindow(gone));
    EXPECT_FALSE(ShowWindow(gone, true));
    EXPECT_EQ(GetWindowProcessId(gone), 0u);
    EXPECT_FALSE(GetClientRectOnScreen(gone, rect));
    EXPECT_FALSE(MoveWindow(gone, 0, 0, 10, 10));
    EXPECT_FALSE(SetParent(gone, 0));
    EXPECT_TRUE(EnumChildWindows(gone).empty());
    EXPECT_FALSE(OnWorkerThread([&] { return MoveWindow(gone, 0, 0, 10, 10); }));
    // And the connection is still good afterwards.
    int width = 0, height = 0;
    EXPECT_TRUE(GetScreenSize(width, height));
}

}   // namespace
