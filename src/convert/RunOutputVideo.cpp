#include "convert/RunOutputVideo.h"

#include "common/ContainerGlobals.h"
#include "platform/debug/DebugOutput.h"
#include "settings/RegSettings.h"

#include <chrono>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// The output path goes to xdg-open as one argument of its own: no shell ever sees it.
void OpenWithDesktop(const std::string& path) {
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        platform::OutputDebugString("RunOutputVideo : Unable to start xdg-open\n");
        return;
    }
    // Reap the opener whenever it ends, so that it leaves no zombie behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

void RunOutputVideo() {
    if (g_bRecorderErrorShown.load()) return;
    CRegSettings settings;
    const std::string output = settings.ReadString(kSectionAVSettings, "OutputFileName", "");
    const std::int32_t runVideo = settings.ReadNumber(kSectionFinish, "RunVideo", 1);
    std::error_code ec;
    if (runVideo != 0 && !output.empty() && std::filesystem::is_regular_file(output, ec)) OpenWithDesktop(output);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
