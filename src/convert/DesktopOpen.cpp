#include "convert/DesktopOpen.h"

#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"

#include <cerrno>
#include <memory>
#include <thread>

bool OpenWithDesktop(const std::string& path, int* errorCode) {
    const auto opener = platform::FindProgram("xdg-open");
    if (!opener) {
        if (errorCode) *errorCode = ENOENT;
        return false;
    }
    platform::ProcessLaunch launch;
    launch.program = *opener;
    // "--" is not for xdg-open; a path is absolute here, so it never reads as an option.
    launch.arguments = {path};
    launch.captureOutput = false;
    try {
        auto child = std::make_shared<platform::ChildProcess>(launch);
        // The opened program lives on after us; only its exit is collected, never forced.
        std::thread([child] { child->Wait(); }).detach();
    } catch (const std::exception&) {
        if (errorCode) *errorCode = errno ? errno : EIO;
        return false;
    }
    return true;
}
