#pragma once
// The image strip of toolbar 148: five 16 by 16 images side by side (80 by 16 pixels), drawn here
// in the 16 colours of the classic palette: play triangle, two pause bars, stop square, double
// triangle (next slide), and a red cross that no button uses.
// Thread-safety: QImage painting works on any thread; each call makes a new image.

#include <QImage>

namespace resources {

inline constexpr int kToolBarImageWidth = 16;
inline constexpr int kToolBarImageHeight = 16;
inline constexpr int kToolBarImageCount = 5;

enum ToolBarImage { ImagePlay = 0, ImagePause = 1, ImageStop = 2, ImageNextSlide = 3, ImageCross = 4 };

// The whole strip, transparent where no image is drawn.
QImage LoadToolBarBitmap();
// One image of the strip.
QImage ToolBarImageAt(int index);

}   // namespace resources
