#pragma once
// What a worker process tells the batch about its deck: one line each on its standard
// output, beginning with kWorkerLinePrefix (anything else there is not ours and is ignored).

#include <optional>
#include <string>
#include <string_view>

namespace velmorabatch {

inline constexpr std::string_view kWorkerLinePrefix = "@velmora ";

struct WorkerLine {
    enum class Kind { Slides, Length, Slide, Filled, Positions, Skipped, Convert, Warning, Notice, Done, Failed };
    Kind kind;
    double number = 0;    // Slides, Length (seconds), Slide (1-based), Filled and Positions (frame
                          // positions the recorder stored, of all), Skipped (of them, those a
                          // render stored without waiting), Convert (percent)
    std::string text{};   // Warning, Notice (what the video leaves out), Done (the video's path), Failed
};

std::string FormatWorkerLine(const WorkerLine& line);
std::optional<WorkerLine> ParseWorkerLine(std::string_view line);

}   // namespace velmorabatch
