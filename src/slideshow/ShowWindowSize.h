#pragma once
// The size the engine's show window is given for a video of width by height pixels.
//
// The engine lays its slide out a little smaller than the window it is given (one pixel less,
// then the slide's own drawing stops one or two short of that) and leaves the rest of the last
// columns and rows as a light line and black: 2 to 4 pixels along the right and bottom edges,
// more at larger sizes. The show window therefore reaches a few pixels past the video to the
// right and below, in the video's own shape (a shade wider, so that the engine fits the slide to
// the window's height and keeps it at the left edge), and the recorded rectangle, the window's
// top-left video-sized part, shows the slide to its edges. The slide comes out that much larger:
// at 1920x1080 0.4 %, what lies past the video's right and bottom edges is not recorded.

struct ShowWindowSize {
    int width;
    int height;
};

ShowWindowSize ShowWindowSizeFor(int videoWidth, int videoHeight);
