#pragma once
// Chapters and subtitles of a recorded deck: one chapter per slide from the moment the
// recorder saw it appear, and its speaker notes as a subtitle while it is on screen. Added to
// the finished video by ffmpeg, its streams copied as they are.

#include <filesystem>
#include <string>
#include <vector>

namespace velmorabatch {

struct SlideMark {
    int slide = 0;        // 1-based
    double seconds = 0;   // into the video
    std::string notes;    // the slide's speaker notes, may be empty
};

// ffmpeg's metadata file: one chapter per mark, each up to the next one (the last to end).
std::string ChapterMetadata(const std::vector<SlideMark>& marks, double end);
// SubRip text: each mark's notes from its time to the next mark's (the last to end); marks
// without notes give no entry.
std::string SubRipSubtitles(const std::vector<SlideMark>& marks, double end);

// Rewrites video with the chapters and/or the subtitles; false with the reason in *error
// (the video is then left as it was).
bool AddSlideMarks(const std::filesystem::path& video, const std::vector<SlideMark>& marks, double end, bool chapters,
                   bool subtitles, std::string* error);

}   // namespace velmorabatch
