#include "slideshow/ShowWindowSize.h"

#include <cstdint>

ShowWindowSize ShowWindowSizeFor(int videoWidth, int videoHeight) {
    if (videoWidth <= 0 || videoHeight <= 0) return {videoWidth, videoHeight};
    // Rows past the bottom: what the engine leaves uncovered there (2 to 4 pixels, growing with
    // the size) and one to spare.
    const int below = 3 + (videoHeight + 539) / 540;
    // Columns past the right edge in the video's shape, rounded up: the window is then never
    // narrower than the slide's shape, so the engine fits the slide to the height and centres it
    // across at most a pixel of slack, which its halving puts at the right.
    const int right = int((std::int64_t(below) * videoWidth + videoHeight - 1) / videoHeight);
    return {videoWidth + right, videoHeight + below};
}
