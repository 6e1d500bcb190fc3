#pragma once
// Tells a frame that repeats the previous one. A slide show is still most of the time, and an
// unchanged frame is stored as a repeat (an empty chunk, which readers show as the previous
// frame) instead of being encoded again.
//
// The comparison is made on the converted pictures, which are double-buffered anyway: nothing
// is copied for it, a changed frame usually differs within its first rows (memcmp stops
// there), and an unchanged one costs one read of both pictures (about 3 MB at 1080p in 4:2:0).
// Comparing what the encoder is fed is exact: equal pictures encode to equal frames.
//
// Thread-safety: a pure function.

struct AVFrame;

namespace platform::codec {

// True when the visible pixels of both pictures (pixel format, width, height) are equal.
bool SamePicture(const AVFrame* a, const AVFrame* b, int pixelFormat, int width, int height);

}   // namespace platform::codec
