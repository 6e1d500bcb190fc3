#pragma once
// The container's window class "PPTContainerDlgClass". On X11 a window class is not a server
// object: registering records the class's name and attributes here, and a window created with
// that class applies them (WM_CLASS, cursor, background). The platform's other class fields
// (byte-aligned position, saved bits, extra bytes) have no X11 counterpart.
// Thread-safety: register on the main thread before any container exists; reads are then safe.

#include <QPalette>
#include <string>

struct ContainerWindowClass {
    std::string name;   // WM_CLASS, instance and class part
    Qt::CursorShape cursor = Qt::ArrowCursor;
    QPalette::ColorRole background = QPalette::Button;   // the button-face colour
    bool doubleClicks = true;
};

// The registered class, or nullptr before RegisterContainerClass has run.
const ContainerWindowClass* RegisteredContainerClass();
