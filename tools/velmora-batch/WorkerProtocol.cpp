#include "WorkerProtocol.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace velmorabatch {
namespace {

constexpr std::array<std::pair<WorkerLine::Kind, std::string_view>, 11> kNames{{
    {WorkerLine::Kind::Slides, "slides"},
    {WorkerLine::Kind::Length, "length"},
    {WorkerLine::Kind::Slide, "slide"},
    {WorkerLine::Kind::Filled, "filled"},
    {WorkerLine::Kind::Positions, "positions"},
    {WorkerLine::Kind::Skipped, "skipped"},
    {WorkerLine::Kind::Convert, "convert"},
    {WorkerLine::Kind::Warning, "warning"},
    {WorkerLine::Kind::Notice, "notice"},
    {WorkerLine::Kind::Done, "done"},
    {WorkerLine::Kind::Failed, "failed"},
}};

bool HasText(WorkerLine::Kind kind) {
    return kind == WorkerLine::Kind::Warning || kind == WorkerLine::Kind::Notice || kind == WorkerLine::Kind::Done ||
           kind == WorkerLine::Kind::Failed;
}

// Texts travel on one line: line breaks and backslashes are escaped.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

}   // namespace

std::string FormatWorkerLine(const WorkerLine& line) {
    std::string out(kWorkerLinePrefix);
    for (const auto& [kind, name] : kNames)
        if (kind == line.kind) out += name;
    out += ' ';
    if (HasText(line.kind)) {
        out += Escape(line.text);
    } else {
        char number[32];
        std::snprintf(number, sizeof number, "%.3f", line.number);
        out += number;
    }
    return out;
}

std::optional<WorkerLine> ParseWorkerLine(std::string_view line) {
    if (!line.starts_with(kWorkerLinePrefix)) return std::nullopt;
    line.remove_prefix(kWorkerLinePrefix.size());
    auto space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string_view name = line.substr(0, space), rest = line.substr(space + 1);
    for (const auto& [kind, known] : kNames) {
        if (name != known) continue;
        WorkerLine parsed{kind};
        if (HasText(kind)) {
            parsed.text = Unescape(rest);
            return parsed;
        }
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), parsed.number);
        if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
        return parsed;
    }
    return std::nullopt;
}

}   // namespace velmorabatch
