#pragma once
// A private X display for one test binary: Xvfb on a free display number, with openbox and its
// default decorations (LibreOffice plays a show only under a window manager), and a cookie that
// only this test's processes have. DISPLAY and XAUTHORITY are set for the process while it lives; what it started is ended when it goes, and dies with the test
// binary if that is killed. Never touches another display.

#include <optional>
#include <string>
#include <sys/types.h>

namespace testsupport {

class PrivateDisplay {
public:
    // size like "1280x1024x24". Without shared memory the server offers no MIT-SHM, without
    // composite no Composite extension.
    explicit PrivateDisplay(const std::string& size = "1280x1024x24", bool withWindowManager = true,
                            bool withSharedMemory = true, bool withComposite = true);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool Ok() const { return m_ok; }
    const std::string& Name() const { return m_name; }   // ":N"

    // One screenshot of the root window as PNG (ImageMagick's import).
    bool Screenshot(const std::string& pngPath) const;

    // Starts one PrivateDisplay for the whole test binary (a GoogleTest environment).
    static void InstallForAllTests(const std::string& size = "1280x1024x24", bool withWindowManager = true);

private:
    bool m_ok = false;
    std::string m_name;
    std::string m_previous;
    bool m_hadPrevious = false;
    std::optional<std::string> m_previousAuthority;
    std::string m_folder;   // 0700, holds the cookie
    pid_t m_xvfb = -1;
    pid_t m_wm = -1;
};

}   // namespace testsupport
