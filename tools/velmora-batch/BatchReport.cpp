#include "BatchReport.h"

#include <cmath>
#include <sstream>

namespace velmorabatch {
namespace {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

}  // namespace

BatchReport::BatchReport(bool json, std::FILE* out, std::FILE* progress)
    : m_json(json), m_out(out), m_progress(progress) {}

void BatchReport::Started(const std::filesystem::path& deck, std::size_t number, std::size_t total) {
    std::lock_guard lock(m_lock);
    std::fprintf(m_progress, "[%zu/%zu] %s: starting\n", number, total, deck.filename().c_str());
    std::fflush(m_progress);
}

void BatchReport::Progress(const std::filesystem::path& deck, const DeckProgress& progress) {
    std::lock_guard lock(m_lock);
    DeckProgress& last = m_last[deck];
    // A line when the slide changes, and every tenth of the conversion.
    if (progress.convertPercent >= 0) {
        if (last.convertPercent >= 0 && progress.convertPercent / 10 == last.convertPercent / 10) return;
        std::fprintf(m_progress, "%s: converting %d %%\n", deck.filename().c_str(), progress.convertPercent);
    } else if (progress.slide != last.slide && progress.slide > 0) {
        if (progress.slides > 0)
            std::fprintf(m_progress, "%s: slide %d of %d\n", deck.filename().c_str(), progress.slide, progress.slides);
        else
            std::fprintf(m_progress, "%s: slide %d\n", deck.filename().c_str(), progress.slide);
    } else {
        return;
    }
    last = progress;
    std::fflush(m_progress);
}

std::string BatchReport::Json(const DeckResult& r) {
    std::ostringstream out;
    out << "{\"input\":" << JsonString(r.input.string()) << ",\"output\":"
        << (r.output.empty() ? "null" : JsonString(r.output.string())) << ",\"duration\":" << Seconds(r.duration)
        << ",\"slides\":" << r.slides << ",\"positions_filled\":" << r.positionsFilled
        << ",\"positions\":" << r.positions << ",\"positions_skipped\":" << r.positionsSkipped << ",\"outcome\":" << JsonString(OutcomeName(r.outcome))
        << ",\"seconds\":" << Seconds(r.seconds) << ",\"warning\":"
        << (r.warning.empty() ? "null" : JsonString(r.warning)) << "}";
    return out.str();
}

void BatchReport::Finished(const DeckResult& r) {
    std::lock_guard lock(m_lock);
    if (m_json) {
        std::fprintf(m_out, "%s\n", Json(r).c_str());
    } else if (r.outcome == DeckResult::Outcome::Video) {
        std::fprintf(m_out, "%s: video %s (%s s of video, %s s taken)%s%s\n", r.input.filename().c_str(),
                     r.output.c_str(), Seconds(r.duration).c_str(), Seconds(r.seconds).c_str(),
                     r.warning.empty() ? "" : ": ", r.warning.c_str());
    } else {
        std::fprintf(m_out, "%s: %s: %s\n", r.input.filename().c_str(), OutcomeName(r.outcome), r.warning.c_str());
    }
    std::fflush(m_out);
}

int BatchReport::Summary(const std::vector<DeckResult>& results, const std::vector<std::string>& problems,
                         double seconds) {
    std::lock_guard lock(m_lock);
    std::size_t videos = 0;
    for (const auto& r : results) videos += r.outcome == DeckResult::Outcome::Video;
    const std::size_t failed = results.size() - videos;
    std::FILE* to = m_json ? m_progress : m_out;
    for (const auto& problem : problems) std::fprintf(to, "skipped %s\n", problem.c_str());
    std::fprintf(to, "%zu deck%s: %zu video%s, %zu failed, in %s s\n", results.size(), results.size() == 1 ? "" : "s",
                 videos, videos == 1 ? "" : "s", failed, Seconds(seconds).c_str());
    for (const auto& r : results)
        if (r.outcome != DeckResult::Outcome::Video)
            std::fprintf(to, "  failed: %s: %s\n", r.input.c_str(), r.warning.c_str());
    std::fflush(to);
    return failed == 0 && problems.empty() && !results.empty() ? 0 : 1;
}

}  // namespace velmorabatch
