#pragma once
// What the office tests share beyond tests/support: a show driven as the container drives it, an
// event sink that records what reaches it, and looks at the office's windows on the display.

#include "platform/com/Com.h"
#include "slideshow/PowerPointObjects.h"
#include "support/Office.h"
#include "support/Process.h"
#include "support/Wait.h"
#include "support/XSession.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace officetest {

namespace fs = std::filesystem;

using testsupport::ColourNear;
using testsupport::OfficeProcessesWith;
using testsupport::ProcessRuns;
using testsupport::RealDecks;
using testsupport::RunEventsFor;
using testsupport::ScreenWindow;
using testsupport::WaitFor;
using testsupport::WriteColourDeck;

// Runs a program to its end (xdotool, a person's keys); its exit status.
inline int RunProgram(const std::vector<std::string>& args) { return testsupport::Run(args).exitCode; }

// An event sink that counts what reaches it, by member id, with the thread it came on.
class RecordingSink final : public platform::com::IDispatch {
public:
    RecordingSink() = default;
    platform::com::HRESULT QueryInterface(const platform::com::IID& riid, void** object) override;
    platform::com::ULONG AddRef() override { return ++m_refs; }
    platform::com::ULONG Release() override;
    platform::com::HRESULT GetTypeInfoCount(unsigned int*) override { return platform::com::E_NOTIMPL; }
    platform::com::HRESULT GetTypeInfo(unsigned int, platform::com::LCID, void**) override {
        return platform::com::E_NOTIMPL;
    }
    platform::com::HRESULT GetIDsOfNames(const platform::com::IID&, const char**, unsigned int, platform::com::LCID,
                                         platform::com::DISPID*) override {
        return platform::com::E_FAIL;
    }
    platform::com::HRESULT Invoke(platform::com::DISPID member, const platform::com::IID& riid, platform::com::LCID,
                                  std::uint16_t flags, platform::com::DISPPARAMS* params, platform::com::VARIANT*,
                                  platform::com::EXCEPINFO*, unsigned int*) override;

    int Count(platform::com::DISPID member) const;
    bool AllOnThread(std::thread::id thread) const;
    bool LastArgumentWasObject() const { return m_lastArgumentObject; }

private:
    ~RecordingSink() = default;
    std::atomic<platform::com::ULONG> m_refs{1};
    mutable std::mutex m_mutex;
    std::map<platform::com::DISPID, int> m_counts;
    std::vector<std::thread::id> m_threads;
    bool m_lastArgumentObject = false;
};

// A show on the automation server, driven as the slide show container drives it.
struct OfficeShow {
    // RunSlideShow's steps up to Run, for a capture mode (1 the deck's timings, 2 every slide
    // after interval seconds, 3 by hand), as the container takes them. app is dispatched.
    void Prepare(const fs::path& deck, int captureMode, float interval = 1.0f);
    // Runs the show; in the timed modes paused and run once more, as the container does.
    void Run(int captureMode);
    // Releases the show, closes the presentation and quits the office (a failing Quit fails the test).
    void End();

    ppt::CApplication app;
    ppt::CPresentation presentation;
    ppt::CSlideShowSettings settings;
    ppt::CSlideShowWindow window;
    ppt::CSlideShowView view;
};

// The office's windows, each look over a connection of its own.
std::optional<ScreenWindow> FindWindowByClass(const std::string& windowClass);
std::optional<ScreenWindow> DescribeWindow(unsigned long id);
// Average colour (0xRRGGBB) of a square of the screen around the centre of the window.
std::optional<std::uint32_t> CentreColour(const ScreenWindow& window);
// Waits (running Qt's events) until the window of that class shows the colour at its centre.
bool WaitForColour(const std::string& windowClass, std::uint32_t colour,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
// What the window of that class shows now, for a failure message.
std::string DescribeScreen(const std::string& windowClass);

// The window that has the keyboard focus now.
unsigned long FocusedWindow();

// Waits until the window manager has made this window the active one (it does so some time
// after mapping it, and takes the keyboard focus with it).
bool WaitForActiveWindow(unsigned long window, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A plain top-level X window of the test's own, as a container would be.
class HostWindow {
public:
    HostWindow(int width, int height);
    ~HostWindow();
    unsigned long Id() const { return m_window; }
    void TakeIn(unsigned long child, int width, int height) { m_x.TakeIn(m_window, child, width, height); }
    void HandBack(unsigned long child) { m_x.HandBack(child); }
    void Resize(unsigned long child, int width, int height) { m_x.Resize(child, width, height); }

private:
    testsupport::XSession m_x;
    unsigned long m_window = 0;
};

}   // namespace officetest
