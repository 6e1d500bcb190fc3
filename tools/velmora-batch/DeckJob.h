#pragma once
// One deck's recording: a private display, a worker process of its own (one recording per
// process), its progress, its time limit, and nothing left behind when it ends.

#include "BatchOptions.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace velmorabatch {

struct DeckResult {
    std::filesystem::path input;
    std::filesystem::path output;   // empty when no video was made
    double duration = 0;            // seconds of video
    int slides = 0;
    long positionsFilled = 0;    // frame positions the recorder stored
    long positions = 0;          // of all the recording's positions
    long positionsSkipped = 0;   // of them, those a render stored without waiting
    enum class Outcome { Video, Failed, TimedOut, Cancelled } outcome = Outcome::Failed;
    double seconds = 0;    // wall time the deck took
    std::string warning;   // what the user is told when it failed, or what its video leaves out
};

const char* OutcomeName(DeckResult::Outcome outcome);

struct DeckProgress {
    int slide = 0;   // 1-based, 0 before the first
    int slides = 0;
    int convertPercent = -1;
};

class DeckJob {
public:
    using ProgressHandler = std::function<void(const DeckProgress&)>;

    DeckJob(const BatchSettings& settings, std::filesystem::path deck, const std::atomic<bool>& cancelled);

    // Runs the deck to its end, calling onProgress from this thread.
    DeckResult Run(const ProgressHandler& onProgress);

private:
    const BatchSettings& m_settings;
    std::filesystem::path m_deck;
    const std::atomic<bool>& m_cancelled;
};

}   // namespace velmorabatch
