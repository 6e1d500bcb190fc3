#pragma once
// What the office tests share: decks of solid-coloured slides (written as flat ODF, converted by
// a headless office of the test's own), waiting while Qt's events run, an event sink that
// records what reaches it, and looks at the X display and the process table.

#include "platform/com/Com.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace officetest {

namespace fs = std::filesystem;

// A 4:3 flat ODF deck, one slide per colour (0xRRGGBB); advanceSeconds > 0 gives every slide
// "advance after" that many whole seconds.
void WriteColourDeck(const fs::path& path, const std::vector<std::uint32_t>& colours, int advanceSeconds = 0);

// Converts decks with a headless office of its own (private profile) into outDir; format is the
// extension ("pptx", "ppt"). Returns the converted paths in order; throws on failure.
std::vector<fs::path> ConvertDecks(const std::vector<fs::path>& inputs, const std::string& format,
                                   const fs::path& outDir);

// Runs Qt's events until condition holds or timeout passed; returns the condition.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(60));
// Runs Qt's events for a while.
void RunEventsFor(std::chrono::milliseconds time);

// An event sink that counts what reaches it, by member id, with the thread it came on.
class RecordingSink final : public platform::com::IDispatch {
public:
    RecordingSink() = default;
    platform::com::HRESULT QueryInterface(const platform::com::IID& riid, void** object) override;
    platform::com::ULONG AddRef() override { return ++m_refs; }
    platform::com::ULONG Release() override;
    platform::com::HRESULT GetTypeInfoCount(unsigned int*) override { return platform::com::E_NOTIMPL; }
    platform::com::HRESULT GetTypeInfo(unsigned int, platform::com::LCID, void**) override { return platform::com::E_NOTIMPL; }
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

// X display, over a connection of the test's own.
struct ScreenWindow {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;   // on the screen
    bool viewable = false;
};
std::optional<ScreenWindow> FindWindowByClass(const std::string& windowClass);
std::optional<ScreenWindow> DescribeWindow(unsigned long id);
// Average colour (0xRRGGBB) of a square of the screen around the centre of the window.
std::optional<std::uint32_t> CentreColour(const ScreenWindow& window);
bool ColourNear(std::uint32_t a, std::uint32_t b, int tolerance = 40);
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
    void TakeIn(unsigned long child, int width, int height);   // reparent, size, map
    void HandBack(unsigned long child);                        // unmap, reparent to the root
    void Resize(unsigned long child, int width, int height);

private:
    void* m_connection = nullptr;
    unsigned long m_window = 0;
    unsigned long m_root = 0;
};

// Processes: the office processes whose command line contains needle (any user-visible one).
std::vector<pid_t> OfficeProcessesWith(const std::string& needle);
bool ProcessRuns(pid_t pid);
// Starts a program with an argument vector, output discarded.
pid_t Spawn(const std::vector<std::string>& args);
// SIGTERM, then SIGKILL after a while; reaps it.
void EndProcess(pid_t pid);
// Runs a program to its end; its exit status, -1 on a time-out (then it is ended).
int RunProgram(const std::vector<std::string>& args, std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The real-world decks (VELMORA_TEST_DECKS names another folder).
fs::path RealDecks();

}  // namespace officetest
