#pragma once
// Dialog templates: size in dialog units, caption, window class, font size and the controls;
// and the conversion of dialog units to pixels with the dialog font's base units, as the
// platform does it (x * average character width / 4, y * character height / 8).
// Thread-safety: the templates are constant data (any thread); DialogUnitsToPixels measures a
// font, so call it on the GUI thread.

#include <QFont>
#include <QRect>
#include <QSize>

#include <span>

namespace resources {

enum class ControlKind {
    Static,    // text; a "&" in it gives the focus to the next control
    Heading,   // a static text in the bold dialog font (section headings)
    Edit,
    Button,
    CheckBox,      // automatic check box
    RadioButton,   // automatic radio button
    DropList,      // drop-down list, not sorted
    Icon,          // static icon; text unused, iconId names it
    Separator,     // etched horizontal line
};

// Style bits of a control.
enum ControlStyle : unsigned {
    kStyleNone = 0,
    kStyleHidden = 1u << 0,
    kStyleDisabled = 1u << 1,
    kStyleReadOnly = 1u << 2,
    kStyleAutoHScroll = 1u << 3,
    kStyleNumber = 1u << 4,   // digits only
    kStyleGroup = 1u << 5,    // first control of a group (radio buttons)
};

struct ControlTemplate {
    int id;   // IDC_STATIC for controls nobody addresses
    ControlKind kind;
    const char* text;
    int x, y, cx, cy;   // dialog units
    unsigned style = kStyleNone;
    std::span<const char* const> items = {};   // initial items of a drop-down list
    int iconId = 0;
};

struct DialogTemplate {
    int id;
    int widthDlu;
    int heightDlu;
    const char* caption;
    const char* windowClass;   // nullptr: the standard dialog class
    int fontPointSize;
    std::span<const ControlTemplate> controls = {};
};

// Template 143: the slide show container.
const DialogTemplate& ContainerDialogTemplate();

// Templates 129 (Welcome), 132 (File Properties), 133 (Audio and Video Settings),
// 134 (Capture Mode) and 135 (Finish); null for any other number.
const DialogTemplate* WizardDialogTemplate(int id);

// The font a template names ("MS Shell Dlg" stands for the desktop's dialog font).
QFont DialogFont(const DialogTemplate& dialogTemplate);

// Base units of a font: average width of the 52 Latin letters (rounded) and the line height.
QSize DialogBaseUnits(const QFont& font);
QSize DialogUnitsToPixels(int xDlu, int yDlu, const QFont& font);
QRect DialogUnitsToPixels(const QRect& dlu, const QFont& font);

}   // namespace resources
