#pragma once
// The automation server that plays the presentation program's part: it serves the
// Application object model (Presentations, Slides, SlideShowSettings, SlideShowWindow,
// SlideShowView and the application events) on an office instance of its own, started when
// the Application object is created and ended by Quit or when the last object goes.
//
// The slide show plays windowed in a top-level X window of ours of class "ScreenClass", at the
// size given in OfficeOptions until someone resizes it (the show follows). A client may take
// that window into its own (reparent, resize); it must hand it back to the root window before
// its own window is destroyed.
//
// Events reach advised sinks on the thread that created the Application object, through its
// Qt event loop: a Qt application object must exist, and that thread must run its loop.

#include "platform/com/Com.h"

namespace platform::office {

extern const com::CLSID CLSID_OfficeApplication;
extern const com::IID DIID_ApplicationEvents;   // {914934C2-5A91-11CF-8700-00AA0060263B}

inline constexpr const char* kApplicationProgId = "PowerPoint.Application";
inline constexpr const char* kVersionedApplicationProgId = "PowerPoint.Application.12";
inline constexpr const char* kSlideShowWindowClass = "ScreenClass";

// Registers both programmatic identifiers with the class registry and writes the versioned one
// as the default value of HKEY_CLASSES_ROOT "Powerpoint.Application\CurVer". Call once at start;
// calling again does no harm. False when the registry could not be written (creating the
// object by either name still works).
bool RegisterOfficeAutomationServer();

}   // namespace platform::office
