#include "DeckWorker.h"

#include "DeckSoundMix.h"
#include "Ffmpeg.h"
#include "SlideMarks.h"
#include "WebVideo.h"
#include "WorkerProtocol.h"
#include "app/VelmoraApp.h"
#include "audio/AudioFormat.h"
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
#include <memory>

namespace velmorabatch {

namespace fs = std::filesystem;

namespace {

void Tell(const WorkerLine& line) {
    std::printf("%s\n", FormatWorkerLine(line).c_str());
    std::fflush(stdout);
}

// The audio quality as the settings page stores it.
AudioQuality AudioFor(const std::string& quality, const std::string& format) {
    AudioQuality chosen = kNoAudioQuality;
    for (const AudioQuality& q : kAudioQualities)
        if (quality == q.name) chosen = q;
    return StoredAudioQuality(chosen, FindVideoFormat(format));
}

TrackFormat TrackFormatFor(const AudioQuality& audio) {
    std::int32_t rate = 44100, channels = 2, bits = 16;
    ParseAudioProperties(audio.audioProperties, rate, channels, bits);
    return {rate, channels, bits};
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

}   // namespace

void StoreWizardSettings(const BatchSettings& s, const fs::path& deck, const fs::path& workOutput,
                         int soundDeviceIndex) {
    CRegSettings settings;
    const std::string stem = deck.stem().string();
    const bool sound = s.soundDevice != "none";
    const AudioQuality audio = AudioFor(s.audioQuality, s.format);
    const VideoFormat* chosen = FindVideoFormat(s.format);
    const bool mobile = chosen && chosen->sizes == SizeList::Mobile;

    settings.Write(key::PPTFileName, deck.string());
    settings.Write(key::AVIFileName, (workOutput / (stem + kRecordingFormat.extension)).string());

    // Matroska of the AVI recording's own streams is made here: the chain records AVI then. Web
    // video (H.264, in MP4 or Matroska) is made by the chain's conversion, with the line that
    // UnattendedRun gives it.
    const bool web = WantsWebVideo(s);
    const std::string format = web ? "MP4" : chosen && !chosen->wizard ? kRecordingFormat.label : s.format;
    settings.Write(key::OutputFormat, format);
    settings.Write(key::OutputFileName, (workOutput / (stem + FormatExtension(web ? s.format : format))).string());
    settings.Write(key::FrameRate, s.frameRate);
    settings.Write(key::VideoCompression, s.compressor.empty() ? kDefaultCompressor : s.compressor);
    // Custom in the general list; the mobile list has only its fixed sizes.
    int position = kCustomSizePosition;
    if (mobile)
        for (std::size_t i = 0; i < kMobileSizes.size(); ++i)
            if (kMobileSizes[i].width == s.width) position = int(i);
    settings.Write(key::Resolution, position);
    settings.Write(key::ResolutionWidth, s.width);
    settings.Write(key::ResolutionHeight, s.height);
    settings.Write(key::CaptureSound, sound ? 1 : 0);
    settings.Write(key::SoundDevice, sound ? soundDeviceIndex : 0);
    settings.Write(key::AudioProperties, audio.audioProperties);
    settings.Write(key::RecordFrom, sound ? 1 : 0);
    settings.Write(key::BitRate, audio.bitRate);

    settings.Write(key::SlideShowCaptureMode, s.captureMode);
    settings.Write(key::TimeinSec, s.interval - 1);
    settings.Write(key::MouseCapture, s.mouse ? 1 : 0);

    settings.Write(key::RecordAutomatically, 1);

    // The switches no page writes.
    settings.Write(key::QualityFactor, s.quality);
    settings.Write(key::DeleteIntermediateFile, 1);
    settings.Write(key::RunVideo, 0);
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
    std::unique_ptr<DeckSoundMix> deckSound;
    if (settings.deckSound) {
        deckSound = std::make_unique<DeckSoundMix>(fs::temp_directory_path(), fs::absolute(deck).parent_path(),
                                                   TrackFormatFor(AudioFor(settings.audioQuality, settings.format)),
                                                   double(settings.frameRate));   // the raw capture's rate
        run.onSlideMedia = [&deckSound](int slide, const std::vector<SlideMedium>& media) {
            deckSound->AddSlideMedia(slide, media);
        };
        run.makeSoundTrack = [&deckSound](const std::string& recorded, const std::string& raw, double seconds) {
            return deckSound->MakeTrack(recorded, raw, seconds);
        };
        run.onClickStepShown = [&deckSound](int slide, int step, double recordedSeconds) {
            deckSound->ClickStepShown(slide, step, recordedSeconds);
        };
    }
    run.onSlideShown = [&marks, &notes, &deckSound](int slide, double recordedSeconds) {
        if (marks.empty() || marks.back().slide != slide) {
            marks.push_back({slide, recordedSeconds, notes[slide]});
            if (deckSound) deckSound->SlideShown(slide, recordedSeconds);
        }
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
    run.onNotice = [](const std::string& text) { Tell({WorkerLine::Kind::Notice, 0, text}); };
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
    if (deckSound)
        for (const std::string& problem : deckSound->Problems()) Tell({WorkerLine::Kind::Warning, 0, problem});

    // The conversion stores the name it really used.
    CRegSettings store;
    fs::path video = store.Read(key::OutputFileName);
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

int ListSoundDeviceNames() {
    std::printf("none\n");
    for (const auto& name : BuildSoundDeviceList()) std::printf("%s\n", name.c_str());
    return 0;
}

std::string CheckDevices(const BatchSettings& settings, int* soundDeviceIndex) {
    if (!settings.compressor.empty()) {
        bool found = false;
        for (const auto& description : BuildCompressorList())
            found = found || DescriptionEquals(description, settings.compressor);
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

}   // namespace velmorabatch
