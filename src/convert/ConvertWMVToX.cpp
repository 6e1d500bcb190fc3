#include "convert/ConvertWMVToX.h"

#include "common/RegisteredMessages.h"
#include "common/UnattendedRun.h"
#include "convert/ConversionCommandLine.h"
#include "convert/ConversionProgress.h"
#include "convert/OutputDelivery.h"
#include "common/WorkFolder.h"
#include "convert/WaitDlg.h"
#include "common/RecordingState.h"
#include "platform/avi/Avi.h"
#include "platform/debug/DebugOutput.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"
#include "platform/window/Messages.h"
#include "settings/RegSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <strings.h>

namespace {

constexpr const char* kDefaultAudioProperties = "44.1 kHz, stereo, 16-bit";
constexpr std::int32_t kDefaultSampleRate = 44100;
// What of the encoder's own messages goes to the debug output when it fails.
constexpr std::size_t kEncoderMessageTail = 4096;

namespace fs = std::filesystem;

// Size of a regular file, or -1 when there is none.
std::intmax_t FileSize(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return -1;
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : std::intmax_t(size);
}

void ReportEncoderMessages(const std::string& messages) {
    if (messages.empty()) return;
    const std::string tail =
        messages.size() > kEncoderMessageTail ? messages.substr(messages.size() - kEncoderMessageTail) : messages;
    platform::OutputDebugString("CWaitDlg::ConvertWMVToX : encoder said:\n" + tail + (tail.back() == '\n' ? "" : "\n"));
}

// The encoder's output name was free when it started, so whatever is there now is its own.
void RemoveFailedOutput(const std::string& outputPath) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(outputPath, ec)) && !fs::remove(outputPath, ec))
        platform::OutputDebugStringF("CWaitDlg::ConvertWMVToX : Unable to remove the failed output %s: %s\n",
                                     outputPath.c_str(), ec.message().c_str());
}

}   // namespace

std::int32_t SampleRateOfAudioProperties(const std::string& label, std::int32_t fallback) {
    const std::size_t comma = label.find(',');
    if (comma == std::string::npos) return fallback;
    const std::string token = label.substr(0, comma);
    static constexpr struct {
        const char* word;
        std::int32_t rate;
    } kRates[] = {{"11.025 kHz", 11025}, {"22.05 kHz", 22050}, {"44.1 kHz", 44100}};
    for (const auto& r : kRates)
        if (strcasecmp(token.c_str(), r.word) == 0) return r.rate;
    return fallback;
}

std::int64_t VideoLengthMicroseconds(const std::string& path) {
    std::shared_ptr<platform::avi::File> file;
    if (platform::avi::File::Open(path, platform::avi::File::Mode::Read, file) != 0 || !file) return 0;
    std::int64_t length = 0;
    std::shared_ptr<platform::avi::Stream> stream;
    if (file->GetStream(platform::avi::streamtypeVIDEO, 0, stream) == 0 && stream) {
        const platform::avi::AVISTREAMINFO info = stream->Info();
        // Rounded down: a position that began before the end is in, the one at the end is not.
        if (info.dwRate != 0) length = std::int64_t((long double)stream->Length() * info.dwScale * 1e6L / info.dwRate);
    }
    file->Close();
    return length;
}

std::string DurationOption(std::int64_t microseconds) {
    if (microseconds <= 0) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(microseconds / 1000000),
                  static_cast<long long>(microseconds % 1000000));
    return text;
}

std::int64_t RecordingLengthMicroseconds(const std::string& path) {
    std::shared_ptr<platform::avi::File> file;
    if (platform::avi::File::Open(path, platform::avi::File::Mode::Read, file) != 0 || !file) return 0;
    std::int64_t longest = 0;
    for (int i = 0;; ++i) {
        std::shared_ptr<platform::avi::Stream> stream;
        if (file->GetStream(0, i, stream) != 0 || !stream) break;
        const platform::avi::AVISTREAMINFO info = stream->Info();
        if (info.dwRate == 0) continue;
        const long double us = (long double)stream->Length() * info.dwScale * 1e6L / info.dwRate;
        longest = std::max(longest, std::int64_t(us));
    }
    file->Close();
    return longest;
}

std::vector<std::string> EndingWithThePicture(std::vector<std::string> arguments, const std::string& inputPath) {
    // The output ends where the recording's picture ends: at the end of a stream ffmpeg repeats
    // the last picture as often as it repeated the ones before it, which would make a recording
    // that ends on a still slide longer than it was. An output option, so it goes before the
    // output's name, the line's last argument.
    if (const std::string duration = DurationOption(VideoLengthMicroseconds(inputPath));
        !duration.empty() && arguments.size() > 1)
        arguments.insert(arguments.end() - 1, {"-t", duration});
    return arguments;
}

std::vector<std::string> ConversionArguments(const std::string& inputPath, const std::string& outputPath,
                                             int formatIndex, double frameRate, std::int32_t sampleRate,
                                             std::int32_t bitRate) {
    const std::string commandLine =
        BuildConversionCommandLine(inputPath, outputPath, formatIndex, frameRate, sampleRate, bitRate);
    if (commandLine.empty()) return {};
    return EndingWithThePicture(SplitCommandLine(commandLine), inputPath);
}

bool ConvertWMVToX(const std::string& inputPath, const std::string& outputPath, int formatIndex, double frameRate,
                   std::int32_t sampleRate, std::int32_t bitRate, const ConversionProgressReport& report) {
    try {
        const UnattendedRun* run = CurrentUnattendedRun();
        std::vector<std::string> arguments;
        if (run && run->encoderArguments) arguments = run->encoderArguments(inputPath, outputPath);
        arguments = arguments.empty()
                        ? ConversionArguments(inputPath, outputPath, formatIndex, frameRate, sampleRate, bitRate)
                        : EndingWithThePicture(std::move(arguments), inputPath);
        if (arguments.empty()) {
            platform::OutputDebugStringF("CWaitDlg::ConvertWMVToX : No command line for format index %d\n",
                                         formatIndex);
            return false;
        }

        // Beside the program first (where it is installed with it), then PATH; never the
        // current folder.
        const auto encoder = platform::FindProgram(arguments.front(), {platform::ProgramFolder()});
        if (!encoder) {
            platform::OutputDebugStringF("CWaitDlg::ConvertWMVToX : CreateProcess() Fails with err code : %d", ENOENT);
            return false;
        }

        platform::ProcessLaunch launch;
        launch.program = *encoder;
        launch.arguments.assign(arguments.begin() + 1, arguments.end());
        // Its report of how far it has come, on its standard output.
        launch.arguments.insert(launch.arguments.end(), {"-progress", "pipe:1"});
        launch.captureOutput = true;

        CConversionProgressParser progress(report ? RecordingLengthMicroseconds(inputPath) : 0);
        platform::ProcessExit exit;
        std::string messages;
        try {
            platform::ChildProcess child(launch);
            child.SetLineHandler([&](std::string_view line) {
                if (const auto permille = progress.OnLine(line)) report(*permille);
            });
            exit = child.Wait();
            messages = child.ErrorOutput();
        } catch (const platform::ProcessStartError& e) {
            platform::OutputDebugStringF("CWaitDlg::ConvertWMVToX : CreateProcess() Fails with err code : %d (%s)",
                                         errno, e.what());
            RemoveFailedOutput(outputPath);
            return false;
        }

        const std::intmax_t size = FileSize(outputPath);
        if (!exit.Succeeded() || size <= 0) {
            platform::OutputDebugStringF("CWaitDlg::ConvertWMVToX : the encoder failed (%s, output %s)\n",
                                         exit.Describe().c_str(), size < 0 ? "missing" : "empty");
            ReportEncoderMessages(messages);
            RemoveFailedOutput(outputPath);
            return false;
        }
        return true;
    } catch (...) {
        platform::OutputCaughtException("CWaitDlg::ConvertWMVToX : Exception Caught.\n");
        return false;
    }
}

unsigned int ConvertWMVTOXThread(CWaitDlg* /*dialog*/) {
    unsigned int result = 0;
    std::string inputPath;
    std::string outputPath;
    try {
        CRegSettings settings;
        inputPath = settings.Read(key::AVIFileName);
        outputPath = settings.Read(key::OutputFileName);
        const double frameRate = double(float(std::uint32_t(settings.Read(key::FrameRate))));
        const std::string outputFormat = settings.Read(key::OutputFormat, "");
        const std::int32_t bitRate = settings.Read(key::BitRate);
        const std::string audioProperties = settings.Read(key::AudioProperties);
        const std::int32_t sampleRate = SampleRateOfAudioProperties(audioProperties, kDefaultSampleRate);

        CWaitDlg::GetOutPutFileName(outputPath);
        const int formatIndex = OutputFormatIndex(outputFormat);
        if (formatIndex == 0)
            platform::OutputDebugStringF("CWaitDlg::ConvertWMVTOXThread : Unknown output format \"%s\"\n",
                                         outputFormat.c_str());

        const auto report = [](int permille) {
            platform::PostMessage(g_recording.g_hWaitDlg.load(), ConversionProgressMessage(),
                                  platform::WPARAM(permille), 0);
        };
        // Made where nobody else can reach, then put under a free name: never over a file of
        // that name that appeared while the encoder ran.
        const std::string encoded = EncoderOutputBeside(inputPath, outputPath);
        if (ConvertWMVToX(inputPath, encoded, formatIndex, frameRate, sampleRate, bitRate, report)) {
            if (const int error = DeliverToOutput(encoded, outputPath); error == 0) result = 1;
            else
                platform::OutputDebugStringF("CWaitDlg::ConvertWMVTOXThread : Unable to move %s to %s: %s\n",
                                             encoded.c_str(), outputPath.c_str(), std::strerror(error));
        } else {
            platform::OutputDebugString("CWaitDlg::OnDialogEnd():- ConvertWMVToX() Failed\n");
        }
        RemoveEncoderFolder(encoded);
    } catch (...) {
        result = 0;
        platform::OutputCaughtException("CWaitDlg::ConvertWMVTOXThread : Exception Caught.\n");
    }

    try {
        std::error_code ec;
        if (result == 1 && fs::exists(outputPath, ec) && CRegSettings().Read(key::DeleteIntermediateFile) != 0) {
            if (!fs::remove(inputPath, ec))
                platform::OutputDebugStringF("DeleteIntermediateFile failed to delete file:%s, Error: %d\n",
                                             inputPath.c_str(), ec.value());
            RemoveRecordingFolderIfEmpty();
        }
    } catch (...) {
        platform::OutputCaughtException("CWaitDlg::ConvertWMVTOXThread : Exception Caught.\n");
    }

    platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_CONVERSIONEND, 0, 0);
    return result;
}
