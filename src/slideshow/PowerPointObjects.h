#pragma once
// Dispatch references to the slide show engine's objects, called by member id as an automation
// client calls PowerPoint. Each call throws platform::com::DispatchException on failure.
// Thread-safety: main thread only (the apartment the engine was created in).

#include "platform/com/DispatchDriver.h"

namespace ppt {

using platform::com::DispatchDriver;
using platform::com::IDispatch;
using platform::com::VARIANT;

// Member ids.
enum : platform::com::DISPID {
    DISPID_Application_Presentations = 2001,
    DISPID_Application_Quit = 2021,
    DISPID_Application_WindowState = 2029,
    DISPID_Application_Visible = 2030,
    DISPID_Presentations_Open = 2004,
    DISPID_Presentation_Slides = 2011,
    DISPID_Presentation_SlideShowSettings = 2015,
    DISPID_Presentation_Close = 2039,
    DISPID_Slides_Count = 11,
    DISPID_Slides_Item = 0,
    DISPID_Slide_SlideShowTransition = 2005,
    DISPID_Slide_NotesText = 0x60030001,   // the engine's own member: speaker notes as one text
    DISPID_Slide_MovesByItself = 0x60030002,   // the engine's own: effects, media or animated pictures
    DISPID_SlideShowTransition_AdvanceOnTime = 2004,
    DISPID_SlideShowTransition_AdvanceTime = 2005,
    DISPID_SlideShowSettings_AdvanceMode = 2007,
    DISPID_SlideShowSettings_Run = 2008,
    DISPID_SlideShowSettings_ShowType = 2010,
    DISPID_SlideShowSettings_RangeType = 2014,
    DISPID_SlideShowWindow_View = 2003,
    DISPID_SlideShowWindow_Activate = 2012,
    DISPID_SlideShowView_State = 2006,
    DISPID_SlideShowView_Next = 2019,
    DISPID_SlideShowView_CurrentShowPosition = 2027,
};

// Constants.
enum : std::int32_t {
    msoFalse = 0,
    msoTrue = -1,
    ppWindowMinimized = 2,
    ppShowAll = 1,
    ppShowTypeKiosk = 3,
    ppSlideShowManualAdvance = 1,
    ppSlideShowUseSlideTimings = 2,
    ppSlideShowRunning = 1,
    ppSlideShowPaused = 2,
};

class CSlideShowView : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    void put_State(std::int32_t state) { SetLongProperty(DISPID_SlideShowView_State, state); }
    void Next() { InvokeMethod(DISPID_SlideShowView_Next); }
    std::int32_t get_CurrentShowPosition() { return GetLongProperty(DISPID_SlideShowView_CurrentShowPosition); }
};

class CSlideShowWindow : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    IDispatch* get_View() { return GetDispatchProperty(DISPID_SlideShowWindow_View); }
    void Activate() { InvokeMethod(DISPID_SlideShowWindow_Activate); }
};

class CSlideShowSettings : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    void put_AdvanceMode(std::int32_t mode) { SetLongProperty(DISPID_SlideShowSettings_AdvanceMode, mode); }
    IDispatch* Run() { return InvokeForDispatch(DISPID_SlideShowSettings_Run); }
    void put_ShowType(std::int32_t type) { SetLongProperty(DISPID_SlideShowSettings_ShowType, type); }
    void put_RangeType(std::int32_t type) { SetLongProperty(DISPID_SlideShowSettings_RangeType, type); }
};

class CSlideShowTransition : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    std::int32_t get_AdvanceOnTime() { return GetLongProperty(DISPID_SlideShowTransition_AdvanceOnTime); }
    void put_AdvanceOnTime(std::int32_t value) { SetLongProperty(DISPID_SlideShowTransition_AdvanceOnTime, value); }
    float get_AdvanceTime() { return GetFloatProperty(DISPID_SlideShowTransition_AdvanceTime); }
    void put_AdvanceTime(float seconds) { SetFloatProperty(DISPID_SlideShowTransition_AdvanceTime, seconds); }
};

class CSlide : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    IDispatch* get_SlideShowTransition() { return GetDispatchProperty(DISPID_Slide_SlideShowTransition); }
    std::string get_NotesText() { return GetStringProperty(DISPID_Slide_NotesText); }
    std::int32_t get_MovesByItself() { return GetLongProperty(DISPID_Slide_MovesByItself); }
};

class CSlides : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    std::int32_t get_Count() { return GetLongProperty(DISPID_Slides_Count); }
    IDispatch* Item(const VARIANT& index) { return InvokeForDispatch(DISPID_Slides_Item, {index}); }
};

class CPresentation : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    IDispatch* get_Slides() { return GetDispatchProperty(DISPID_Presentation_Slides); }
    IDispatch* get_SlideShowSettings() { return GetDispatchProperty(DISPID_Presentation_SlideShowSettings); }
    void Close() { InvokeMethod(DISPID_Presentation_Close); }
};

class CPresentations : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    IDispatch* Open(const std::string& fileName, std::int32_t readOnly, std::int32_t untitled, std::int32_t withWindow) {
        return InvokeForDispatch(DISPID_Presentations_Open,
                                 {VARIANT::String(fileName), VARIANT::Int(readOnly), VARIANT::Int(untitled),
                                  VARIANT::Int(withWindow)});
    }
};

class CApplication : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    IDispatch* get_Presentations() { return GetDispatchProperty(DISPID_Application_Presentations); }
    void Quit() { InvokeMethod(DISPID_Application_Quit); }
    void put_WindowState(std::int32_t state) { SetLongProperty(DISPID_Application_WindowState, state); }
    void put_Visible(std::int32_t visible) { SetLongProperty(DISPID_Application_Visible, visible); }
};

}  // namespace ppt
