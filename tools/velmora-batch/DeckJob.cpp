#include "DeckJob.h"

#include "Ffmpeg.h"
#include "WorkerProtocol.h"
#include "platform/disk/FileMove.h"
#include "platform/display/PrivateXServer.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorabatch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr unsigned long kOutputNames = 10000;

// A folder of the job's own for everything it writes before the video is in place.
class JobFolder {
public:
    JobFolder() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        std::string pattern = ((ec ? fs::path("/tmp") : base) / "velmora-batch-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~JobFolder() {
        std::error_code ec;
        if (!m_path.empty() && m_kept.empty()) fs::remove_all(m_path, ec);
    }
    // Everything goes but this file (a made video that could not be put in place).
    void KeepOnly(const fs::path& file) {
        m_kept = file;
        std::error_code ec;
        for (fs::path folder = file.parent_path(), keep = file;; keep = folder, folder = folder.parent_path()) {
            for (const auto& entry : fs::directory_iterator(folder, ec))
                if (entry.path() != keep) fs::remove_all(entry.path(), ec);
            if (folder == m_path || folder == folder.parent_path()) break;
        }
    }
    JobFolder(const JobFolder&) = delete;
    JobFolder& operator=(const JobFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
    fs::path m_kept;
};

}   // namespace

const char* OutcomeName(DeckResult::Outcome outcome) {
    switch (outcome) {
    case DeckResult::Outcome::Video: return "video";
    case DeckResult::Outcome::Failed: return "failed";
    case DeckResult::Outcome::TimedOut: return "timed out";
    case DeckResult::Outcome::Cancelled: return "cancelled";
    }
    return "failed";
}

DeckJob::DeckJob(const BatchSettings& settings, fs::path deck, const std::atomic<bool>& cancelled)
    : m_settings(settings), m_deck(std::move(deck)), m_cancelled(cancelled) {}

DeckResult DeckJob::Run(const ProgressHandler& onProgress) {
    const auto started = Clock::now();
    DeckResult result;
    result.input = m_deck;
    auto finish = [&](DeckResult::Outcome outcome, std::string warning) {
        result.outcome = outcome;
        if (result.warning.empty()) result.warning = std::move(warning);
        result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        return result;
    };

    JobFolder folder;
    if (folder.Path().empty()) return finish(DeckResult::Outcome::Failed, "cannot make a temporary folder");
    const fs::path work = folder.Path() / "out";
    const fs::path runtime = folder.Path() / "runtime";
    fs::create_directory(work);
    fs::create_directory(runtime);
    chmod(runtime.c_str(), 0700);

    // Room for the container's frame and toolbar around the video.
    platform::PrivateXServer display(std::max(1920, m_settings.width + 200), std::max(1080, m_settings.height + 200),
                                     runtime.string());
    if (!display.Ok()) return finish(DeckResult::Outcome::Failed, "no private display: " + display.Problem());

    platform::ProcessLaunch launch;
    launch.program = platform::ProgramFolder() / "velmora-batch";
    launch.arguments = {"--record-one", m_deck.string(), "--work-output", work.string()};
    for (auto& a : WorkerArguments(m_settings)) launch.arguments.push_back(std::move(a));
    launch.environment = {{"DISPLAY", display.Name()},
                          {"XAUTHORITY", display.AuthorityFile()},
                          {"VELMORA_REGISTRY", (folder.Path() / "registry.db").string()},
                          {"VELMORA_WORK_FOLDER", (folder.Path() / "work").string()},
                          {"XDG_RUNTIME_DIR", runtime.string()},
                          {"TMPDIR", folder.Path().string()},
                          {"QT_QPA_PLATFORM", "xcb"}};
    launch.unsetEnvironment = {"WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"};
    // The office the worker starts is in its group: a deck that has to be ended goes whole.
    launch.ownProcessGroup = true;
    // A developer who asked for the diagnostics gets the worker's too.
    if (std::getenv("VELMORA_DEBUG")) launch.captureErrorOutput = false;

    std::optional<platform::ChildProcess> worker;
    try {
        worker.emplace(launch);
    } catch (const platform::ProcessStartError& e) {
        return finish(DeckResult::Outcome::Failed, e.what());
    }

    DeckProgress progress;
    std::optional<fs::path> done;
    std::string failure;
    std::string notice;   // kept as the warning of a deck that made its video
    // Until the worker knows the deck's length, the time-out alone limits it.
    auto deadline = Clock::now() + std::chrono::seconds(m_settings.timeout);
    worker->SetLineHandler([&](std::string_view text) {
        auto line = ParseWorkerLine(text);
        if (!line) return;
        switch (line->kind) {
        case WorkerLine::Kind::Slides: progress.slides = result.slides = int(line->number); break;
        case WorkerLine::Kind::Length:
            deadline = Clock::now() + std::chrono::milliseconds(long(line->number * 1000)) +
                       std::chrono::seconds(m_settings.timeout);
            break;
        case WorkerLine::Kind::Slide: progress.slide = int(line->number); break;
        case WorkerLine::Kind::Filled: result.positionsFilled = long(line->number); break;
        case WorkerLine::Kind::Positions: result.positions = long(line->number); break;
        case WorkerLine::Kind::Skipped: result.positionsSkipped = long(line->number); break;
        case WorkerLine::Kind::Convert: progress.convertPercent = int(line->number); break;
        case WorkerLine::Kind::Warning: result.warning = line->text; break;
        case WorkerLine::Kind::Notice: notice = line->text; break;
        case WorkerLine::Kind::Done: done = fs::path(line->text); break;
        case WorkerLine::Kind::Failed: failure = line->text; break;
        }
        if (line->kind == WorkerLine::Kind::Slide || line->kind == WorkerLine::Kind::Convert ||
            line->kind == WorkerLine::Kind::Slides)
            onProgress(progress);
    });

    std::optional<platform::ProcessExit> exit;
    DeckResult::Outcome stopped = DeckResult::Outcome::Failed;
    while (!(exit = worker->Wait(200ms))) {
        if (m_cancelled.load()) stopped = DeckResult::Outcome::Cancelled;
        else if (Clock::now() > deadline) stopped = DeckResult::Outcome::TimedOut;
        else continue;
        worker->Terminate();
        if (!worker->Wait(5s)) worker->Kill();
        worker->Wait();
        worker->KillGroup();   // whatever the worker's group left running goes too
        return finish(stopped,
                      stopped == DeckResult::Outcome::TimedOut
                          ? "ended after " +
                                std::to_string(int(std::chrono::duration<double>(Clock::now() - started).count())) +
                                " s: the deck took longer than its length plus the time-out"
                          : "cancelled");
    }
    worker->KillGroup();   // should anything of its group linger

    if (!done) {
        if (failure.empty()) failure = "the recording process ended with " + exit->Describe();
        return finish(DeckResult::Outcome::Failed, failure);
    }
    std::error_code ec;
    if (!fs::is_regular_file(*done, ec) || fs::file_size(*done, ec) == 0)
        return finish(DeckResult::Outcome::Failed, "no video was made");
    fs::create_directories(m_settings.outputFolder, ec);   // gone since the start: made again
    // Numbered as the wizard numbers (talk.mp4, talk1.mp4, ...), taken at the moment of the move:
    // neither an existing file nor another job's video is replaced.
    const NumberedMove placed = MoveToFreeName(
        done->string(), (m_settings.outputFolder / (m_deck.stem().string() + done->extension().string())).string(),
        kOutputNames);
    if (placed.path.empty()) {
        // The recording is not lost with the job's folder: it stays, and the report says where.
        folder.KeepOnly(*done);
        return finish(DeckResult::Outcome::Failed,
                      "cannot put the video in place: " + std::string(std::strerror(placed.error)) +
                          "; it is kept as " + done->string());
    }
    result.output = fs::absolute(placed.path);
    // The recording's own length: some containers (SWF) tell ffprobe none.
    result.duration = result.positions > 0 && m_settings.frameRate > 0 ? double(result.positions) / m_settings.frameRate
                                                                       : ProbeDuration(result.output).value_or(0);
    result.warning = notice;
    return finish(DeckResult::Outcome::Video, "");
}

}   // namespace velmorabatch
