#include "BatchReport.h"

#include <cmath>
#include <sstream>

namespace velmorabatch {
namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the byte there begins none.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return k < text.size() ? (unsigned char)text[k] : 0u; };
    const unsigned c = byte(i);
    const auto follows = [&](std::size_t k, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(k) >= low && byte(k) <= high;
    };
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return follows(i + 1) ? 2 : 0;
    if (c == 0xE0) return follows(i + 1, 0xA0) && follows(i + 2) ? 3 : 0;
    if (c == 0xED) return follows(i + 1, 0x80, 0x9F) && follows(i + 2) ? 3 : 0;   // no surrogates
    if (c >= 0xE1 && c <= 0xEF) return follows(i + 1) && follows(i + 2) ? 3 : 0;
    if (c == 0xF0) return follows(i + 1, 0x90) && follows(i + 2) && follows(i + 3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return follows(i + 1) && follows(i + 2) && follows(i + 3) ? 4 : 0;
    if (c == 0xF4) return follows(i + 1, 0x80, 0x8F) && follows(i + 2) && follows(i + 3) ? 4 : 0;
    return 0;
}

// Valid UTF-8 sequences as they stand; every other byte (ASCII, or a byte that begins no valid
// sequence) as escape appends it.
template <class Escape>
std::string EachByteOutsideUtf8(const std::string& text, Escape escape) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = (unsigned char)text[i];
        if (c >= 0x80) {
            if (const std::size_t n = Utf8Length(text, i)) {
                out.append(text, i, n);
                i += n - 1;
                continue;
            }
        }
        escape(c, out);
    }
    return out;
}

void AppendHex(std::string& out, const char* form, unsigned char c) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, form, c);
    out += escaped;
}

// A byte of a name that is not UTF-8 (a Latin-1 "caf\xe9"): as the lone surrogate U+DC00 + byte,
// the way file names' bytes travel through text (Python's surrogateescape), so that the line
// stays valid JSON and the byte can be told back.
std::string JsonString(const std::string& text) {
    return "\"" +
           EachByteOutsideUtf8(text,
                               [](unsigned char c, std::string& out) {
                                   switch (c) {
                                   case '"': out += "\\\""; break;
                                   case '\\': out += "\\\\"; break;
                                   case '\n': out += "\\n"; break;
                                   case '\r': out += "\\r"; break;
                                   case '\t': out += "\\t"; break;
                                   default:
                                       if (c >= 0x80) AppendHex(out, "\\udc%02x", c);
                                       else if (c < 0x20) AppendHex(out, "\\u%04x", c);
                                       else out += char(c);
                                   }
                               }) +
           "\"";
}

// A name or text as one line of the progress and report: line breaks and other control
// characters, and bytes that are not UTF-8, written as \n, \xHH (a backslash doubled), so no
// name can begin a line of its own.
std::string OneLine(const std::string& text) {
    return EachByteOutsideUtf8(text, [](unsigned char c, std::string& out) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c >= 0x20 && c < 0x7F) out += char(c);
        else AppendHex(out, "\\x%02X", c);
    });
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

}   // namespace

BatchReport::BatchReport(bool json, std::FILE* out, std::FILE* progress)
    : m_json(json), m_out(out), m_progress(progress) {}

void BatchReport::Started(const std::filesystem::path& deck, std::size_t number, std::size_t total) {
    std::lock_guard lock(m_lock);
    std::fprintf(m_progress, "[%zu/%zu] %s: starting\n", number, total, OneLine(deck.filename()).c_str());
    std::fflush(m_progress);
}

void BatchReport::Progress(const std::filesystem::path& deck, const DeckProgress& progress) {
    std::lock_guard lock(m_lock);
    DeckProgress& last = m_last[deck];
    // A line when the slide changes, and every tenth of the conversion.
    if (progress.convertPercent >= 0) {
        if (last.convertPercent >= 0 && progress.convertPercent / 10 == last.convertPercent / 10) return;
        std::fprintf(m_progress, "%s: converting %d %%\n", OneLine(deck.filename()).c_str(), progress.convertPercent);
    } else if (progress.slide != last.slide && progress.slide > 0) {
        const std::string name = OneLine(deck.filename());
        if (progress.slides > 0)
            std::fprintf(m_progress, "%s: slide %d of %d\n", name.c_str(), progress.slide, progress.slides);
        else std::fprintf(m_progress, "%s: slide %d\n", name.c_str(), progress.slide);
    } else {
        return;
    }
    last = progress;
    std::fflush(m_progress);
}

std::string BatchReport::Json(const DeckResult& r) {
    std::ostringstream out;
    out << "{\"input\":" << JsonString(r.input.string())
        << ",\"output\":" << (r.output.empty() ? "null" : JsonString(r.output.string()))
        << ",\"duration\":" << Seconds(r.duration) << ",\"slides\":" << r.slides
        << ",\"positions_filled\":" << r.positionsFilled << ",\"positions\":" << r.positions
        << ",\"positions_skipped\":" << r.positionsSkipped << ",\"outcome\":" << JsonString(OutcomeName(r.outcome))
        << ",\"seconds\":" << Seconds(r.seconds)
        << ",\"warning\":" << (r.warning.empty() ? "null" : JsonString(r.warning)) << "}";
    return out.str();
}

void BatchReport::Finished(const DeckResult& r) {
    std::lock_guard lock(m_lock);
    if (m_json) {
        std::fprintf(m_out, "%s\n", Json(r).c_str());
    } else if (r.outcome == DeckResult::Outcome::Video) {
        std::fprintf(m_out, "%s: video %s (%s s of video, %s s taken)%s%s\n", OneLine(r.input.filename()).c_str(),
                     OneLine(r.output).c_str(), Seconds(r.duration).c_str(), Seconds(r.seconds).c_str(),
                     r.warning.empty() ? "" : ": ", OneLine(r.warning).c_str());
    } else {
        std::fprintf(m_out, "%s: %s: %s\n", OneLine(r.input.filename()).c_str(), OutcomeName(r.outcome),
                     OneLine(r.warning).c_str());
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
    for (const auto& problem : problems) std::fprintf(to, "skipped %s\n", OneLine(problem).c_str());
    std::fprintf(to, "%zu deck%s: %zu video%s, %zu failed, in %s s\n", results.size(), results.size() == 1 ? "" : "s",
                 videos, videos == 1 ? "" : "s", failed, Seconds(seconds).c_str());
    for (const auto& r : results)
        if (r.outcome != DeckResult::Outcome::Video)
            std::fprintf(to, "  failed: %s: %s\n", OneLine(r.input).c_str(), OneLine(r.warning).c_str());
    std::fflush(to);
    return failed == 0 && problems.empty() && !results.empty() ? 0 : 1;
}

}   // namespace velmorabatch
