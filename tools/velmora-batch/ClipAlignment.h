#pragma once
// Where a clip's picture really began in the recording. The office starts a clip's player once
// its slide is up, and the player shows its first pictures a frame or two later (more on a
// loaded machine): the clip's sound, placed offline, has to start with its picture, not with
// the slide. The clip's own changes from picture to picture are matched against those of the
// recording around the slide's moment; the best match gives the delay.
//
// Thread-safety: free functions, any thread.

#include <filesystem>
#include <optional>
#include <vector>

namespace velmorabatch {

// How much each picture differs from the one before (mean absolute difference of small grey
// pictures, 0 to 255), `seconds` from `from` at `fps`; the first value is 0. Empty when ffmpeg
// cannot read the file. The pictures pass through `scratch`, a new file in a private folder.
std::vector<double> PictureChanges(const std::filesystem::path& video, double from, double seconds, double fps,
                                   const std::filesystem::path& scratch);

// The number of pictures (0 to maxLag) by which `clip`'s changes come later in `recording`,
// when one lag matches clearly (correlation of at least 0.6; of near-equal matches the earliest,
// as a clip that repeats itself matches again one period later); none when the clip barely
// changes or nothing matches.
std::optional<int> BestLag(const std::vector<double>& recording, const std::vector<double>& clip, int maxLag);

// The seconds after `start` (the slide's moment, noted by a poll) at which the clip's picture
// began in the recording; less than 0 when the clip played before its moment was noted, 0 when
// that cannot be told.
double ClipDelay(const std::filesystem::path& recording, const std::filesystem::path& clip, double start, double end,
                 double fps, const std::filesystem::path& scratch);

}   // namespace velmorabatch
