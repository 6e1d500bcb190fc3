#pragma once
// Slide-like frames for measuring: flat colour areas, a title band, lines of text-like strokes,
// a bar chart and a small photo-like area, as the capture of a slide show gives them
// (32-bit BGRA, rows bottom-up).

#include "platform/capture/DibSection.h"

namespace bench {

// Slide number `slide` (the layout and colours vary with it).
void RenderSlide(platform::DibSection& frame, int slide);

// A cross-fade from slide a to slide b at `percent` (a transition: every pixel changes).
void RenderFade(platform::DibSection& frame, const platform::DibSection& a, const platform::DibSection& b, int percent);

}   // namespace bench
