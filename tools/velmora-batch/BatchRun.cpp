#include "BatchRun.h"

#include "BatchReport.h"
#include "DeckJob.h"
#include "DeckList.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace velmorabatch {
namespace {

std::atomic<bool> g_cancelled{false};
std::atomic<int> g_signal{0};

extern "C" void OnInterrupt(int signal) {
    g_signal.store(signal);
    g_cancelled.store(true);
}

}   // namespace

int RunBatch(const BatchSettings& settings) {
    const auto started = std::chrono::steady_clock::now();
    DeckList list = FindDecks(settings.inputs);
    BatchReport report(settings.json, stdout, settings.json ? stderr : stdout);

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    std::vector<DeckResult> results(list.decks.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < list.decks.size();) {
            const auto& deck = list.decks[i];
            if (g_cancelled.load()) {
                results[i].input = deck;
                results[i].outcome = DeckResult::Outcome::Cancelled;
                results[i].warning = "cancelled";
                continue;
            }
            report.Started(deck, i + 1, list.decks.size());
            DeckJob job(settings, deck, g_cancelled);
            results[i] = job.Run([&](const DeckProgress& progress) { report.Progress(deck, progress); });
            report.Finished(results[i]);
        }
    };
    std::vector<std::thread> workers;
    const std::size_t count = std::min<std::size_t>(std::size_t(settings.jobs), list.decks.size());
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back(work);
    for (auto& w : workers) w.join();

    const int status = report.Summary(
        results, list.problems, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    // As shells and job runners expect of a program ended by a signal: 128 plus its number.
    if (const int signal = g_signal.load()) return 128 + signal;
    return status;
}

}   // namespace velmorabatch
