// In a Wayland session Velmora and the office it starts are X11 clients (through XWayland):
// Qt's xcb platform and the office's own X11 back end, whatever the session asks for.

#include "platform/desktop/X11Session.h"
#include "platform/office/process/OfficeProcess.h"
#include "support/Process.h"
#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace {

using testsupport::ScopedEnv;

std::map<std::string, std::string> EnvironmentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::map<std::string, std::string> env;
    for (std::string entry; std::getline(in, entry, '\0');) {
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return env;
}

TEST(X11SessionTest, OverridesOnlyInAWaylandSession) {
    {
        ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
        EXPECT_FALSE(platform::desktop::InWaylandSession());
        EXPECT_TRUE(platform::desktop::X11SessionOverrides().empty());
    }
    {
        ScopedEnv wayland("WAYLAND_DISPLAY", "");
        EXPECT_FALSE(platform::desktop::InWaylandSession());
    }
    ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    ScopedEnv qpa("QT_QPA_PLATFORM", "wayland");
    ScopedEnv vcl("SAL_USE_VCLPLUGIN", "gtk3");
    ScopedEnv gdk("GDK_BACKEND", "wayland");
    platform::desktop::PreferX11Session();
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb");
    EXPECT_STREQ(std::getenv("SAL_USE_VCLPLUGIN"), "gen");
    EXPECT_STREQ(std::getenv("GDK_BACKEND"), "x11");
}

// The office we start gets its X11 back end even where the session's own settings ask for GTK
// on Wayland (what a GNOME session puts into its environment).
TEST(X11SessionTest, TheOfficeStartedInAWaylandSessionUsesItsX11BackEnd) {
    ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-velmora-test");
    ScopedEnv vcl("SAL_USE_VCLPLUGIN", "gtk3");
    ScopedEnv gdk("GDK_BACKEND", "wayland");
    auto office = platform::office::OfficeProcess::Start("/usr/lib/libreoffice/program");
    ASSERT_TRUE(office);
    // The environment the office's engine runs with, once it is up (the launcher passes its own on).
    std::map<std::string, std::string> env;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        for (pid_t pid : office->RunningPids())
            if (pid != office->LauncherPid()) env = EnvironmentOf(pid);
        if (env.count("SAL_ENABLE_FILE_LOCKING")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(env.count("SAL_ENABLE_FILE_LOCKING"), 1u) << "the office's engine did not come up";
    ASSERT_EQ(env.count("SAL_USE_VCLPLUGIN"), 1u);
    EXPECT_EQ(env.at("SAL_USE_VCLPLUGIN"), "gen");
    ASSERT_EQ(env.count("GDK_BACKEND"), 1u);
    EXPECT_EQ(env.at("GDK_BACKEND"), "x11");
    EXPECT_EQ(env.at("SAL_ENABLE_FILE_LOCKING"), "1");
    EXPECT_EQ(env.at("WAYLAND_DISPLAY"), "wayland-velmora-test");   // the rest stays as it was
    office->Kill();
    EXPECT_TRUE(office->WaitForExit(std::chrono::seconds(10)));
}

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The office needs a display to stay up while the test reads its environment.
    testsupport::PrivateDisplay::InstallForAllTests("1024x768x24", false);
    return RUN_ALL_TESTS();
}
