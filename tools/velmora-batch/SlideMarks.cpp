#include "SlideMarks.h"

#include "Ffmpeg.h"
#include "WebVideo.h"
#include "settings/Catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace velmorabatch {

namespace fs = std::filesystem;

namespace {

// Metadata values escape the characters the file format gives a meaning.
std::string MetadataValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
        out += c;
    }
    return out;
}

std::string SubRipTime(double seconds) {
    long ms = std::lround(std::max(0.0, seconds) * 1000);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld,%03ld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return text;
}

double EndOf(const std::vector<SlideMark>& marks, std::size_t i, double end) {
    return i + 1 < marks.size() ? marks[i + 1].seconds : std::max(end, marks[i].seconds);
}

std::string Trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}   // namespace

std::string ChapterMetadata(const std::vector<SlideMark>& marks, double end) {
    std::string out = ";FFMETADATA1\n";
    for (std::size_t i = 0; i < marks.size(); ++i) {
        out += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(std::lround(marks[i].seconds * 1000)) +
               "\nEND=" + std::to_string(std::lround(EndOf(marks, i, end) * 1000)) +
               "\ntitle=" + MetadataValue("Slide " + std::to_string(marks[i].slide)) + "\n";
    }
    return out;
}

std::string SubRipSubtitles(const std::vector<SlideMark>& marks, double end) {
    std::string out;
    int number = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        std::string notes = Trimmed(marks[i].notes);
        if (notes.empty()) continue;
        // A blank line would end the entry early.
        for (std::size_t at; (at = notes.find("\n\n")) != std::string::npos;) notes.erase(at, 1);
        out += std::to_string(++number) + "\n" + SubRipTime(marks[i].seconds) + " --> " +
               SubRipTime(EndOf(marks, i, end)) + "\n" + notes + "\n\n";
    }
    return out;
}

// The format of the video by its extension, when chapters and notes can be given to it.
static const VideoFormat* MarkedFormat(const fs::path& video) {
    const std::string extension = video.extension().string();
    for (const VideoFormat& format : kVideoFormats)
        if (format.notesCodec && LabelEquals(extension, format.extension)) return &format;
    return nullptr;
}

bool AddSlideMarks(const fs::path& video, const std::vector<SlideMark>& marks, double end, bool chapters,
                   bool subtitles, std::string* error) {
    if (marks.empty() || (!chapters && !subtitles)) return true;
    const VideoFormat* format = MarkedFormat(video);
    if (!format) return *error = "chapters and subtitles need MP4, MOV or MKV output", false;
    const fs::path folder = video.parent_path();
    const fs::path metadata = folder / ".chapters.txt";
    const fs::path subRip = folder / ".notes.srt";
    const fs::path rewritten = folder / (".marked-" + video.filename().string());
    const std::string srt = subtitles ? SubRipSubtitles(marks, end) : std::string();
    std::ofstream(metadata) << ChapterMetadata(marks, end);
    if (!srt.empty()) std::ofstream(subRip) << srt;

    std::vector<std::string> arguments{"-i", video.string(), "-f", "ffmetadata", "-i", metadata.string()};
    if (!srt.empty()) arguments.insert(arguments.end(), {"-i", subRip.string()});
    arguments.insert(arguments.end(), {"-map", "0"});
    if (!srt.empty()) arguments.insert(arguments.end(), {"-map", "2:s"});
    arguments.insert(arguments.end(), {"-map_metadata", "1", "-map_chapters", chapters ? "1" : "-1", "-c", "copy"});
    if (!srt.empty())
        arguments.insert(arguments.end(), {"-c:s", format->notesCodec, "-metadata:s:s:0", "title=Speaker notes"});
    // A rewritten MP4 keeps its index first.
    if (LabelEquals(format->label, "MP4")) {
        const auto indexFirst = IndexFirstArguments();
        arguments.insert(arguments.end(), indexFirst.begin(), indexFirst.end());
    }
    arguments.push_back(rewritten.string());
    const bool ran = RunFfmpeg(arguments, error);
    std::error_code ec;
    fs::remove(metadata, ec);
    fs::remove(subRip, ec);
    if (!ran || !fs::is_regular_file(rewritten, ec) || fs::file_size(rewritten, ec) == 0) {
        fs::remove(rewritten, ec);
        if (ran) *error = "ffmpeg wrote no file";
        return false;
    }
    fs::rename(rewritten, video, ec);
    if (ec) return *error = ec.message(), false;
    return true;
}

}   // namespace velmorabatch
