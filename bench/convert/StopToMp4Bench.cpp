// From Stop to the finished MP4, beside ffmpeg alone.
//
// Before the clock starts, the capture's files are made as the capture thread leaves them: the
// raw capture of a slide show (slides changing every 5 s, a cross-fade between them) through the
// recorder's AVI writer, and a sound track of real sound (sox). At Stop the clock starts: a
// thread in the capture thread's place runs the capture thread's own end, the recorder's save
// (the merge into the saved recording, reporting UWM_MERGE_PROGRESS, flushed to disk, the
// intermediate files deleted) and its release, which sends UWM_DIALOGEND; the progress dialog
// starts the conversion worker, which runs ffmpeg; the clock stops when the dialog shows the
// finished MP4. Then ffmpeg alone converts the same saved recording with the same arguments.
// (Not in it: the frame loop's last pass, at most a frame, and the sound device's stop, which
// waits until its buffers are back: three buffers, 68 ms at 44.1 kHz.)

#include "avi/SlideFrames.h"
#include "common/RecordingState.h"
#include "common/RegisteredMessages.h"
#include "convert/ConversionCommandLine.h"
#include "convert/ConvertWMVToX.h"
#include "convert/WaitDlg.h"
#include "platform/avi/Avi.h"
#include "platform/capture/DibSection.h"
#include "platform/debug/DebugOutput.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"
#include "platform/window/Messages.h"
#include "recorder/AviFile.h"
#include "recorder/Recorder.h"
#include "settings/RegSettings.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace avi = platform::avi;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool MakeCaptureFiles(const std::string& raw, const std::string& wave, int seconds, int fps) {
    g_recording.Reset();
    g_recording.CurrentFrameRate.store(fps);
    g_recording.CurrentQuality.store(80);
    CAviFile writer;
    if (writer.Initialise(raw, kWidth, kHeight) != 0) return false;
    platform::DibSection slideA, slideB, frame;
    slideA.Create(kWidth, kHeight), slideB.Create(kWidth, kHeight), frame.Create(kWidth, kHeight);
    const int perSlide = 5 * fps;
    const int fade = std::max(1, fps / 2);
    for (int i = 0; i < seconds * fps; ++i) {
        const int slide = i / perSlide;
        const int into = i % perSlide;
        bench::RenderSlide(slideA, slide);
        if (into >= perSlide - fade) {
            bench::RenderSlide(slideB, slide + 1);
            bench::RenderFade(frame, slideA, slideB, (into - (perSlide - fade)) * 100 / fade);
            if (writer.AppendNewFrame(frame, std::uint32_t(i)) != 0) return false;
        } else if (writer.AppendNewFrame(slideA, std::uint32_t(i)) != 0) {
            return false;
        }
    }
    writer.ReleaseMemory();

    const auto sox = platform::FindProgram("sox");
    if (!sox) return false;
    platform::ProcessLaunch launch;
    launch.program = *sox;
    launch.arguments = {"-n",        "-r",  "44100", "-c", "2", "-b", "16", wave, "synth", std::to_string(seconds),
                        "pinknoise", "vol", "0.3"};
    const auto exit = platform::RunProcess(launch, std::chrono::minutes(2));
    return exit && exit->Succeeded();
}

}   // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int fps = argc > 2 ? std::atoi(argv[2]) : 15;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // VELMORA_BENCH_TIMELINE=1: the program's debug texts with their time since Stop.
    static Clock::time_point timelineStart;
    if (std::getenv("VELMORA_BENCH_TIMELINE"))
        platform::SetDebugSink([](std::string_view text) {
            std::fprintf(stderr, "%8.3f %.*s%s", Seconds(Clock::now() - timelineStart), int(text.size()), text.data(),
                         !text.empty() && text.back() == '\n' ? "" : "\n");
        });
    else platform::SetDebugSink([](std::string_view) {});

    const fs::path dir = fs::temp_directory_path() / ("velmora-bench-convert-" + std::to_string(getpid()));
    fs::create_directories(dir / "Temp");
    fs::create_directories(dir / "Out");
    setenv("VELMORA_REGISTRY", (dir / "registry.db").c_str(), 1);
    QApplication app(argc, argv);

    setenv("VELMORA_WORK_FOLDER", (dir / "Temp").c_str(), 1);
    const std::string raw = (dir / "Temp" / "~Record.avi").string();
    const std::string wave = (dir / "Temp" / "~Record001.wav").string();
    const std::string saved = (dir / "Temp" / "talk.avi").string();
    // The save deletes the capture's files: each round starts from copies.
    const std::string rawCopy = (dir / "raw-copy.avi").string();
    const std::string waveCopy = (dir / "wave-copy.wav").string();
    std::printf("making the capture: %d s of %dx%d at %d fps with sound...\n", seconds, kWidth, kHeight, fps);
    if (!MakeCaptureFiles(rawCopy, waveCopy, seconds, fps)) {
        std::fprintf(stderr, "cannot make the capture files\n");
        return 1;
    }

    CRegSettings settings;
    settings.Write(key::AVIFileName, saved);
    settings.Write(key::OutputFormat, "MP4");
    settings.Write(key::FrameRate, fps);
    settings.Write(key::BitRate, 128);
    settings.Write(key::AudioProperties, "44.1 kHz, stereo, 16-bit");
    settings.Write(key::DeleteIntermediateFile, 0);   // ffmpeg alone needs it after

    // Rounds of the whole path, each followed by ffmpeg alone; the best of each counts, and the
    // median of the rounds' ratios is shown beside it (the machine is shared: one run is noisy).
    double bestTotal = 1e9, bestAlone = 1e9, bestMerge = 0;
    bool ok = true;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const std::string output = (dir / "Out" / ("talk" + std::to_string(round) + ".mp4")).string();
        settings.Write(key::OutputFileName, output);
        g_recording.Reset();
        std::error_code ec;
        fs::remove(saved, ec);
        fs::copy_file(rawCopy, raw, fs::copy_options::overwrite_existing);
        fs::copy_file(waveCopy, wave, fs::copy_options::overwrite_existing);
        settings.Write(key::AVIFileName, saved);
        g_recording.AudioMode.store(true);
        CRecorder* recorder = CRecorder::GetInstance();
        recorder->m_strVideoPath = raw;
        recorder->m_strAudioPath = wave;
        CWaitDlg dialog(nullptr);
        Clock::time_point stop, mergedAt, finished;
        bool merged = false;
        std::thread capture;
        QTimer::singleShot(0, &dialog, [&] {
            stop = Clock::now();   // Stop
            timelineStart = stop;
            capture = std::thread([&, recorder] {
                // The capture thread's end after its frame loop: save, release (UWM_DIALOGEND).
                merged = recorder->SaveAVI() == 0;
                mergedAt = Clock::now();
                CRecorder::ReleaseInstance();
                g_recording.CaptureFinished.store(true);
            });
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (dialog.m_ctrlFinish->isVisible()) {
                finished = Clock::now();
                poll.stop();
                dialog.OnClickedButtonFinish();
            }
        });
        poll.start(5);
        dialog.DoModal();
        capture.join();
        ok = ok && merged && dialog.ShownOutput() == output && fs::file_size(output) > 0 && fs::exists(saved);

        // ffmpeg alone, the same recording and line.
        const std::string aloneOutput = (dir / "Out" / ("alone" + std::to_string(round) + ".mp4")).string();
        // The arguments the worker gives it (the tabled line, and the recording's length).
        std::vector<std::string> line =
            ConversionArguments(saved, aloneOutput, OutputFormatIndex("MP4"), fps, 44100, 128);
        platform::ProcessLaunch launch;
        launch.program = platform::FindProgram(line.front(), {platform::ProgramFolder()}).value_or("ffmpeg");
        launch.arguments.assign(line.begin() + 1, line.end());
        const auto aloneStart = Clock::now();
        const auto exit = platform::RunProcess(launch, std::chrono::minutes(30));
        const double alone = Seconds(Clock::now() - aloneStart);
        ok = ok && exit && exit->Succeeded();

        const double total = Seconds(finished - stop);
        std::printf(
            "round %d: Stop to finished MP4 %.2f s (merge %.2f s, end of capture to finished %.2f s); "
            "ffmpeg alone %.2f s\n",
            round + 1, total, Seconds(mergedAt - stop), Seconds(finished - mergedAt), alone);
        if (total < bestTotal) bestTotal = total, bestMerge = Seconds(mergedAt - stop);
        bestAlone = std::min(bestAlone, alone);
        ratios.push_back(total / alone);
    }
    std::printf("recording: %d s, %dx%d, %d fps, 16-bit stereo 44.1 kHz; saved %.1f MB\n", seconds, kWidth, kHeight,
                fps, double(fs::file_size(saved)) / 1e6);
    std::printf("best Stop to finished MP4 (merge %.2f s + dialog + worker + ffmpeg): %.2f s%s\n", bestMerge, bestTotal,
                ok ? "" : "  (FAILED)");
    std::printf("best ffmpeg alone on the saved recording, same line:               %.2f s\n", bestAlone);
    std::sort(ratios.begin(), ratios.end());
    std::printf("ratio: %.3f, median of the rounds' ratios %.3f (goal: at most 1.1)\n", bestTotal / bestAlone,
                ratios[ratios.size() / 2]);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return ok ? 0 : 1;
}
