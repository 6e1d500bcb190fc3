#include "ClipAlignment.h"

#include "Ffmpeg.h"
#include "platform/debug/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>

namespace velmorabatch {

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 64, kHeight = 48;
// A clip's picture is looked for this long after its slide came on.
constexpr double kLongestDelaySeconds = 1.0;
// The slide's moment is noted by a poll: on a loaded machine the clip may already play by then.
constexpr double kLatestMomentSeconds = 0.5;
constexpr double kClearMatch = 0.6;
// A clip that repeats itself matches as well again one period later: of matches this close to
// the best, the earliest is the one.
constexpr double kAsGoodMatch = 0.05;

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}   // namespace

std::vector<double> PictureChanges(const fs::path& video, double from, double seconds, double fps,
                                   const fs::path& scratch) {
    if (seconds <= 0 || fps <= 0) return {};
    std::string problem;
    // Cut after reading: the capture stores no picture while the screen stands still, and a
    // seek would count the pictures from the next stored one instead of from `from`.
    const bool ran = RunFfmpeg(
        {"-i", video.string(), "-ss", Number(std::max(0.0, from)), "-t", Number(seconds), "-an", "-vf",
         "fps=" + Number(fps) + ",scale=" + std::to_string(kWidth) + ":" + std::to_string(kHeight) + ",format=gray",
         "-f", "rawvideo", scratch.string()},
        &problem);
    std::string output;
    if (ran) {
        std::ifstream in(scratch, std::ios::binary);
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    fs::remove(scratch, ec);
    if (!ran) return {};
    const std::size_t size = std::size_t(kWidth) * kHeight;
    std::vector<double> changes;
    for (std::size_t at = 0; at + size <= output.size(); at += size) {
        double sum = 0;
        if (at >= size)
            for (std::size_t i = 0; i < size; ++i)
                sum += std::abs(int(static_cast<unsigned char>(output[at + i])) -
                                int(static_cast<unsigned char>(output[at - size + i])));
        changes.push_back(sum / double(size));
    }
    return changes;
}

std::optional<int> BestLag(const std::vector<double>& recording, const std::vector<double>& clip, int maxLag) {
    std::vector<double> scores;
    for (int lag = 0; lag <= maxLag; ++lag) {
        const std::size_t n = std::min(clip.size(), recording.size() > std::size_t(lag) ? recording.size() - lag : 0);
        if (n < 3) break;
        double meanA = 0, meanB = 0;
        for (std::size_t i = 0; i < n; ++i) meanA += clip[i], meanB += recording[i + lag];
        meanA /= double(n), meanB /= double(n);
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double a = clip[i] - meanA, b = recording[i + lag] - meanB;
            ab += a * b, aa += a * a, bb += b * b;
        }
        scores.push_back(aa <= 1e-9 || bb <= 1e-9 ? 0.0 : ab / std::sqrt(aa * bb));
    }
    const auto best = std::max_element(scores.begin(), scores.end());
    if (best == scores.end() || *best <= kClearMatch) return std::nullopt;
    for (std::size_t lag = 0;; ++lag)
        if (scores[lag] >= *best - kAsGoodMatch) return int(lag);
}

double ClipDelay(const fs::path& recording, const fs::path& clip, double start, double end, double fps,
                 const fs::path& scratch) {
    const double span = end - start;
    if (span <= 0 || fps <= 0) return 0;
    // From a position: the decoded pictures lie on the positions, and the first one kept is the
    // first at or after `from`, so a `from` between two would shift every lag by up to a frame.
    const double from = std::max(0.0, std::floor((start - kLatestMomentSeconds) * fps) / fps);
    const int before = int(std::lround((start - from) * fps));
    // Half a frame early, so that rounding cannot drop the picture at `from`.
    std::vector<double> seen = PictureChanges(recording, from - 0.5 / fps, end - from, fps, scratch);
    // The slide's own arrival (by its moment) is no change of the clip's.
    for (std::size_t i = 0; i < seen.size() && i < std::size_t(before) + 2; ++i) seen[i] = 0;
    const std::vector<double> own = PictureChanges(clip, 0, std::max(0.0, span - kLongestDelaySeconds), fps, scratch);
    const auto lag = BestLag(seen, own, before + int(std::lround(kLongestDelaySeconds * fps)));
    // The clip's first picture shows at position `lag` after `from`.
    const double delay = lag ? from + *lag / fps - start : 0;
    platform::OutputDebugStringF("velmora-batch: a clip noted at %.3f s shows %.3f s later\n", start, delay);
    return delay;
}

}   // namespace velmorabatch
