#pragma once
// What the user reads: a progress line when a deck moves on, a line per finished deck (or one
// JSON object per deck with --json) and a summary at the end.
//
// Thread-safety: every member may be called from any job's thread.

#include "DeckJob.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace velmorabatch {

class BatchReport {
public:
    BatchReport(bool json, std::FILE* out, std::FILE* progress);

    void Started(const std::filesystem::path& deck, std::size_t number, std::size_t total);
    void Progress(const std::filesystem::path& deck, const DeckProgress& progress);
    void Finished(const DeckResult& result);
    // The closing lines; the exit status of the run (0: every deck made a video).
    int Summary(const std::vector<DeckResult>& results, const std::vector<std::string>& problems, double seconds);

    static std::string Json(const DeckResult& result);

private:
    std::mutex m_lock;
    bool m_json;
    std::FILE* m_out;
    std::FILE* m_progress;
    std::map<std::filesystem::path, DeckProgress> m_last;
};

}   // namespace velmorabatch
