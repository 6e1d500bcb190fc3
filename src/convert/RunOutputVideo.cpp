#include "convert/RunOutputVideo.h"

#include "common/RecordingState.h"
#include "common/UnattendedRun.h"
#include "convert/DesktopOpen.h"
#include "convert/WaitDlg.h"
#include "platform/debug/DebugOutput.h"
#include "settings/RegSettings.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

void RunOutputVideo() {
    if (g_recording.g_bRecorderErrorShown.load()) return;
    CRegSettings settings;
    const std::string output = settings.Read(key::OutputFileName);
    const std::int32_t runVideo = settings.Read(key::RunVideo);
    std::error_code ec;
    // Only a file that is there: the desktop would otherwise show an error of its own.
    if (runVideo != 0 && !output.empty() && std::filesystem::is_regular_file(output, ec) && !OpenWithDesktop(output))
        platform::OutputDebugString("RunOutputVideo : Unable to start xdg-open\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

int RunWaitDialog(CWaitDlg& dialog) {
    const int result = dialog.DoModal();
    // Nobody at the desk to watch it.
    if (dialog.Delivered() && !CurrentUnattendedRun()) RunOutputVideo();
    return result;
}
