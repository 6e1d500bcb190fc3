/*
 * Finds free output names, moves the finished video to one and provides the temporary place the
 * encoder writes to. GetOutPutFileName only picks a name in advance, while DeliverToOutput settles
 * it at the moment of the move; both store the name they end with. EncoderOutputBeside is called
 * before encoding and RemoveEncoderFolder after delivery, with the same path.
 */
#include "convert/OutputDelivery.h"

#include "common/WorkFolder.h"
#include "convert/WaitDlg.h"
#include "platform/debug/DebugOutput.h"
#include "platform/disk/FileMove.h"
#include "settings/RegSettings.h"

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kEncoderOutputStem = "~Converted";
constexpr const char* kEncoderFolderPrefix = ".velmora-encoding-";

bool NameTaken(const std::string& path) {
    std::error_code ec;
    // A link whose target is gone counts as taken, which following the link would miss.
    return fs::exists(fs::symlink_status(path, ec));
}

}   // namespace

bool CWaitDlg::GetOutPutFileName(std::string& path) {
    try {
        if (NameTaken(path)) {
            for (unsigned long n = 1;; ++n) {
                // Numbers are put on the original name, not on the last candidate: with "talk.avi"
                // and "talk1.avi" taken, the result is "talk2.avi".
                const std::string candidate = NumberedName(path, n);
                platform::OutputDebugStringF("SaveAVI: Retrying with filename %s\n", candidate.c_str());
                if (!NameTaken(candidate)) {
                    path = candidate;
                    break;
                }
            }
        }
        CRegSettings().Write(key::OutputFileName, path);
        return true;
    } catch (...) {
        platform::OutputCaughtException("CWaitDialog::GetOutPutFileName : Exception Caught.\n");
        return false;
    }
}

int DeliverToOutput(const std::string& finished, std::string& output) {
    if (finished.empty() || output.empty()) return ENOENT;
    // The name chosen beforehand may be taken by now: the move takes the next free one.
    const NumberedMove moved = MoveToFreeName(finished, output, std::numeric_limits<unsigned long>::max());
    // An empty path means nothing was moved. EEXIST fills in when no error was given, so a failure
    // never returns 0.
    if (moved.path.empty()) return moved.error ? moved.error : EEXIST;
    if (moved.path != output) {
        platform::OutputDebugStringF("SaveAVI: Retrying with filename %s\n", moved.path.c_str());
        output = moved.path;
    }
    CRegSettings().Write(key::OutputFileName, output);
    return 0;
}

std::string EncoderOutputBeside(const std::string& recording, const std::string& output) {
    // Keeps the output's extension, from which ffmpeg picks the container format unless told
    // otherwise.
    const std::string name = kEncoderOutputStem + fs::path(output).extension().string();
    std::string pattern =
        (FolderPart(output).empty() ? std::string(".") : FolderPart(output)) + "/" + kEncoderFolderPrefix + "XXXXXX";
    // mkdtemp replaces the six X in place, so pattern now holds the real folder name.
    if (mkdtemp(pattern.data())) return pattern + "/" + name;
    const std::string folder = FolderPart(recording);
    return (folder.empty() ? std::string(".") : folder) + "/" + name;
}

void RemoveEncoderFolder(const std::string& encoded) {
    const std::string folder = FolderPart(encoded);
    // The prefix test spares the recording's own folder, which EncoderOutputBeside falls back to.
    // rmdir refuses a folder that still holds a file.
    if (FileNamePart(folder).rfind(kEncoderFolderPrefix, 0) == 0) rmdir(folder.c_str());
}
