#pragma once
// The program's own bitmaps and icons, drawn here at their resource sizes:
//  130  watermark of the wizard's exterior pages, 533 by 311, 24 bits per pixel: a picture band
//       on the left (a slide on a screen turning into a film strip), white where the texts go;
//  151  header bitmap of the interior pages, 49 by 49, 24 bits per pixel: the same motif small;
//  137  result icon of the progress dialog, 32 by 32: a film frame with a check mark;
//  140  icon of the Capture Mode heading, 32 by 32: a slide with an advance arrow.
// Thread-safety: QImage painting works on any thread; each call makes a new image.

#include <QImage>

namespace resources {

inline constexpr int kWatermarkWidth = 533;
inline constexpr int kWatermarkHeight = 311;
// Width of the watermark's picture band; the rest is white.
inline constexpr int kWatermarkBandWidth = 164;
inline constexpr int kHeaderBitmapSize = 49;
inline constexpr int kIconSize = 32;

// Bitmaps 130 and 151 (Format_RGB888); a null image for any other number.
QImage LoadBitmap(int id);
// Icons 137 and 140 (Format_ARGB32, transparent around the picture); null for any other.
QImage LoadIcon(int id);

}   // namespace resources
