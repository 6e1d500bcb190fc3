#pragma once
// Dialog templates: size in dialog units, caption, window class, font size; and the conversion
// of dialog units to pixels with the dialog font's base units, as the platform does it
// (x * average character width / 4, y * character height / 8).
// Thread-safety: DialogUnitsToPixels measures a font, so call it on the GUI thread.

#include <QFont>
#include <QSize>

namespace resources {

struct DialogTemplate {
    int id;
    int widthDlu;
    int heightDlu;
    const char* caption;
    const char* windowClass;   // nullptr: the standard dialog class
    int fontPointSize;
};

// Template 143: the slide show container.
const DialogTemplate& ContainerDialogTemplate();

// The font a template names ("MS Shell Dlg" stands for the desktop's dialog font).
QFont DialogFont(const DialogTemplate& dialogTemplate);

// Base units of a font: average width of the 52 Latin letters (rounded) and the line height.
QSize DialogBaseUnits(const QFont& font);
QSize DialogUnitsToPixels(int xDlu, int yDlu, const QFont& font);

}  // namespace resources
