#include "DeckWorker.h"

#include "Ffmpeg.h"
#include "SlideMarks.h"
#include "WebVideo.h"
#include "WorkerProtocol.h"
#include "app/VelmoraApp.h"
#include "common/UnattendedRun.h"
#include "platform/office/OfficeAutomationServer.h"
#include "settings/CompressorList.h"
#include "settings/RegSettings.h"
#include "settings/SoundDeviceList.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <map>

namespace velmorabatch {

namespace fs = std::filesystem;

namespace {

void Tell(const WorkerLine& line) {
    std::printf("%s\n", FormatWorkerLine(line).c_str());
    std::fflush(stdout);
}

struct AudioChoice { int bitRate; const char* properties; };

// The audio quality table of the settings page.
AudioChoice AudioFor(const std::string& quality, const std::string& format) {
    AudioChoice choice{128, "44.1 kHz, stereo, 16-bit"};
    if (quality == "Low") choice = {32, "11.025 kHz, mono, 8-bit"};
    else if (quality == "Good") choice = {128, "22.05 kHz, mono, 16-bit"};
    else if (quality == "Better") choice = {256, "22.05 kHz, stereo, 16-bit"};
    else if (quality == "Best") choice = {320, "44.1 kHz, stereo, 16-bit"};
    if (format == "MPEG1" || format == "MPEG2") choice.properties = "44.1 kHz, stereo, 16-bit";
    return choice;
}

// Nobody is at this desk: a warning is told to the batch and answered as its OK would be.
void AnswerWarningsUnattended(QApplication& application) {
    auto* timer = new QTimer(&application);
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            Tell({WorkerLine::Kind::Warning, 0, box->text().toStdString()});
            box->done(QMessageBox::Ok);
        }
    });
    timer->start(100);
}

}  // namespace

void StoreWizardSettings(const BatchSettings& s, const fs::path& deck, const fs::path& workOutput,
                         int soundDeviceIndex) {
    CRegSettings settings;
    const std::string stem = deck.stem().string();
    const bool sound = s.soundDevice != "none";
    const AudioChoice audio = AudioFor(s.audioQuality, s.format);
    const bool mobile = s.format == "3G2" || s.format == "3GP";

    settings.WriteString(kSectionFileProperties, "PPTFileName", deck.string());
    settings.WriteString(kSectionFileProperties, "AVIFileName", (workOutput / (stem + ".avi")).string());

    // Matroska of the AVI recording's own streams is made here: the chain records AVI then. H.264
    // in Matroska is made by the chain's conversion, with the line that UnattendedRun gives it.
    const std::string format = s.format != "MKV" ? s.format : WantsWebVideo(s) ? "MP4" : "AVI";
    settings.WriteString(kSectionAVSettings, "OutputFormat", format);
    settings.WriteString(kSectionAVSettings, "OutputFileName",
                         (workOutput / (stem + FormatExtension(WantsWebVideo(s) ? s.format : format))).string());
    settings.WriteNumber(kSectionAVSettings, "FrameRate", s.frameRate);
    settings.WriteString(kSectionAVSettings, "VideoCompression",
                         s.compressor.empty() ? "Microsoft MPEG-4 Video Codec V1" : s.compressor);
    // Custom in the general list; the mobile list has only its fixed sizes.
    int position = 6;
    if (mobile) {
        const int widths[] = {128, 176, 352, 704, 1408};
        for (int i = 0; i < 5; ++i)
            if (widths[i] == s.width) position = i;
    }
    settings.WriteNumber(kSectionAVSettings, "Resolution", position);
    settings.WriteNumber(kSectionAVSettings, "ResolutionWidth", s.width);
    settings.WriteNumber(kSectionAVSettings, "ResolutionHeight", s.height);
    settings.WriteNumber(kSectionAVSettings, "CaptureSound", sound ? 1 : 0);
    settings.WriteNumber(kSectionAVSettings, "SoundDevice", sound ? soundDeviceIndex : 0);
    settings.WriteString(kSectionAVSettings, "AudioProperties", audio.properties);
    settings.WriteNumber(kSectionAVSettings, "RecordFrom", sound ? 1 : 0);
    settings.WriteNumber(kSectionAVSettings, "BitRate", audio.bitRate);

    settings.WriteNumber(kSectionPPTSettings, "SlideShowCaptureMode", s.captureMode);
    settings.WriteNumber(kSectionPPTSettings, "TimeinSec", s.interval - 1);
    settings.WriteNumber(kSectionPPTSettings, "MouseCapture", s.mouse ? 1 : 0);

    settings.WriteNumber(kSectionFinish, "RecordAutomatically", 1);

    // The switches no page writes.
    settings.WriteNumber(kSectionAVSettings, "QualityFactor", s.quality);
    settings.WriteNumber(kSectionPPTSettings, "DeleteIntermediateFile", 1);
    settings.WriteNumber(kSectionFinish, "RunVideo", 0);
}

int RunDeckWorker(const std::vector<std::string>& arguments) {
    if (arguments.size() < 4 || arguments[2] != "--work-output") {
        std::fprintf(stderr, "velmora-batch: --record-one is started by velmora-batch itself\n");
        return 2;
    }
    const fs::path deck = arguments[1];
    const fs::path workOutput = arguments[3];
    std::vector<std::string> options(arguments.begin() + 4, arguments.end());
    options.push_back(deck.string());
    ParsedArguments parsed = ParseBatchArguments(options);
    if (!parsed.settings) {
        Tell({WorkerLine::Kind::Failed, 0, parsed.error});
        return 2;
    }
    const BatchSettings& settings = *parsed.settings;

    int argc = 1;
    char name[] = "velmora-batch";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(kApplicationName);
    platform::office::RegisterOfficeAutomationServer();

    int soundIndex = 0;
    if (std::string problem = CheckDevices(settings, &soundIndex); !problem.empty()) {
        Tell({WorkerLine::Kind::Failed, 0, problem});
        return 1;
    }
    StoreWizardSettings(settings, deck, workOutput, soundIndex);
    AnswerWarningsUnattended(application);

    UnattendedRun run;
    run.untimedSlideSeconds = settings.defaultInterval;
    run.renderMode = Renders(settings);
    run.onShowPrepared = [](int slides, double seconds) {
        Tell({WorkerLine::Kind::Slides, double(slides), ""});
        if (seconds > 0) Tell({WorkerLine::Kind::Length, seconds, ""});
    };
    std::vector<SlideMark> marks;
    std::map<int, std::string> notes;
    if (settings.subtitles) run.onSlideNotes = [&notes](int slide, const std::string& text) { notes[slide] = text; };
    run.onSlideShown = [&marks, &notes](int slide, double recordedSeconds) {
        if (marks.empty() || marks.back().slide != slide) marks.push_back({slide, recordedSeconds, notes[slide]});
        Tell({WorkerLine::Kind::Slide, double(slide), ""});
    };
    if (WantsWebVideo(settings)) {
        const int audioBitRate = AudioFor(settings.audioQuality, settings.format).bitRate;
        run.encoderArguments = [&settings, audioBitRate](const std::string& input, const std::string& output) {
            return WebVideoArguments(settings, audioBitRate, input, output);
        };
    }
    run.onConversionProgress = [](int percent) { Tell({WorkerLine::Kind::Convert, double(percent), ""}); };
    run.onWarning = [](const std::string& text) { Tell({WorkerLine::Kind::Warning, 0, text}); };
    run.onPositionsSkipped = [](long skipped) { Tell({WorkerLine::Kind::Skipped, double(skipped), ""}); };
    run.onRecordingEnded = [](long filled, long positions) {
        Tell({WorkerLine::Kind::Filled, double(filled), ""});
        Tell({WorkerLine::Kind::Positions, double(positions), ""});
    };
    InstallUnattendedRun(&run);

    ContainerArguments container;
    container.presentationFile = deck.string();
    container.captureMode = settings.captureMode;
    container.slideInterval = float(settings.interval);
    container.videoWidth = settings.width;
    container.videoHeight = settings.height;
    container.recordAutomatically = true;
    RunContainer(container);
    InstallUnattendedRun(nullptr);

    // The conversion stores the name it really used.
    CRegSettings store;
    fs::path video = store.ReadString(kSectionAVSettings, "OutputFileName", "");
    std::error_code ec;
    if (video.empty() || !fs::is_regular_file(video, ec) || fs::file_size(video, ec) == 0) {
        Tell({WorkerLine::Kind::Failed, 0, "no video was made"});
        return 1;
    }
    std::string problem;
    if (settings.format == "MKV" && !WantsWebVideo(settings)) {
        fs::path mkv = fs::path(video).replace_extension(".mkv");
        if (!RemuxIntoMatroska(video, mkv, &problem)) {
            Tell({WorkerLine::Kind::Failed, 0, problem});
            return 1;
        }
        fs::remove(video, ec);
        video = mkv;
    }
    if ((settings.chapters || settings.subtitles) && !marks.empty()) {
        const double end = ProbeDuration(video).value_or(marks.back().seconds);
        if (!AddSlideMarks(video, marks, end, settings.chapters, settings.subtitles, &problem)) {
            Tell({WorkerLine::Kind::Failed, 0, problem});
            return 1;
        }
    }
    Tell({WorkerLine::Kind::Done, 0, video.string()});
    return 0;
}

int ListCompressors() {
    for (const auto& description : BuildCompressorList()) std::printf("%s\n", description.c_str());
    return 0;
}

int ListSoundDevices() {
    std::printf("none\n");
    const auto names = BuildSoundDeviceList();
    for (std::size_t i = 0; i < names.size(); ++i) std::printf("%zu %s\n", i, names[i].c_str());
    return 0;
}

std::string CheckDevices(const BatchSettings& settings, int* soundDeviceIndex) {
    if (!settings.compressor.empty()) {
        bool found = false;
        for (const auto& description : BuildCompressorList()) found = found || DescriptionEquals(description, settings.compressor);
        if (!found) return "--compressor " + settings.compressor + ": no such compressor here (see --list-compressors)";
    }
    if (soundDeviceIndex) *soundDeviceIndex = 0;
    if (settings.soundDevice == "none") return {};
    // By its position in the list, or by its name as the list shows it.
    const auto names = BuildSoundDeviceList();
    int found = -1;
    if (settings.soundDevice.find_first_not_of("0123456789") == std::string::npos) {
        int position = std::stoi(settings.soundDevice.substr(0, 6));
        if (position < int(names.size())) found = position;
    } else {
        for (std::size_t i = 0; i < names.size() && found < 0; ++i)
            if (DescriptionEquals(names[i], settings.soundDevice)) found = int(i);
    }
    if (found < 0)
        return "--sound " + settings.soundDevice + ": no such capture device here (see --list-sound-devices)";
    if (soundDeviceIndex) *soundDeviceIndex = found;
    return {};
}

}  // namespace velmorabatch
