#pragma once
// Dispatch references to the slide show engine's objects, called by member id as an automation
// client calls PowerPoint. Each call throws platform::com::DispatchException on failure.
// Thread-safety: main thread only (the apartment the engine was created in).

#include "platform/com/DispatchDriver.h"
#include "platform/office/automation/MemberIds.h"

namespace ppt {

using platform::com::DispatchDriver;
using platform::com::IDispatch;
using platform::com::VARIANT;

// The member ids and constants of the engine's object model, as the automation server answers
// to them.
namespace dispid = platform::office::dispid;
using namespace platform::office::constants;

class CSlideShowView : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    void put_State(std::int32_t state) { SetLongProperty(dispid::SlideShowView_State, state); }
    void Next() { InvokeMethod(dispid::SlideShowView_Next); }
    // False while the slide's transition runs: nothing started, to be asked again.
    bool NextEffect() {
        return Invoke(dispid::SlideShowView_NextEffect, platform::com::DISPATCH_METHOD).lVal != msoFalse;
    }
    std::int32_t get_CurrentShowPosition() { return GetLongProperty(dispid::SlideShowView_CurrentShowPosition); }
    std::int32_t get_AnimationsOver() { return GetLongProperty(dispid::SlideShowView_AnimationsOver); }
};

class CSlideShowWindow : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    IDispatch* get_View() { return GetDispatchProperty(dispid::SlideShowWindow_View); }
    void Activate() { InvokeMethod(dispid::SlideShowWindow_Activate); }
};

class CSlideShowSettings : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    void put_AdvanceMode(std::int32_t mode) { SetLongProperty(dispid::SlideShowSettings_AdvanceMode, mode); }
    IDispatch* Run() { return InvokeForDispatch(dispid::SlideShowSettings_Run); }
    void put_ShowType(std::int32_t type) { SetLongProperty(dispid::SlideShowSettings_ShowType, type); }
    void put_RangeType(std::int32_t type) { SetLongProperty(dispid::SlideShowSettings_RangeType, type); }
};

class CSlideShowTransition : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    std::int32_t get_AdvanceOnTime() { return GetLongProperty(dispid::SlideShowTransition_AdvanceOnTime); }
    void put_AdvanceOnTime(std::int32_t value) { SetLongProperty(dispid::SlideShowTransition_AdvanceOnTime, value); }
    float get_AdvanceTime() { return GetFloatProperty(dispid::SlideShowTransition_AdvanceTime); }
    void put_AdvanceTime(float seconds) { SetFloatProperty(dispid::SlideShowTransition_AdvanceTime, seconds); }
};

class CSlide : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    IDispatch* get_SlideShowTransition() { return GetDispatchProperty(dispid::Slide_SlideShowTransition); }
    std::string get_NotesText() { return GetStringProperty(dispid::Slide_NotesText); }
    std::int32_t get_MovesByItself() { return GetLongProperty(dispid::Slide_MovesByItself); }
    // "1 " (looping) or "0 " and a media file, a line each.
    std::string get_MediaFiles() { return GetStringProperty(dispid::Slide_MediaFiles); }
    float get_OpeningSeconds() { return GetFloatProperty(dispid::Slide_OpeningSeconds); }
    std::int32_t get_ClickStepCount() { return GetLongProperty(dispid::Slide_ClickStepCount); }
    float get_ClickStepSeconds(std::int32_t step) { return StepFloat(dispid::Slide_ClickStepSeconds, step); }
    float get_ClickStepStoredDelay(std::int32_t step) { return StepFloat(dispid::Slide_ClickStepStoredDelay, step); }
    std::int32_t get_TriggerEffectCount() { return GetLongProperty(dispid::Slide_TriggerEffectCount); }
    std::int32_t get_ClickActionCount() { return GetLongProperty(dispid::Slide_ClickActionCount); }

private:
    float StepFloat(platform::com::DISPID member, std::int32_t step) {
        return Invoke(member, platform::com::DISPATCH_PROPERTYGET, {VARIANT::Int(step)}).fltVal;
    }
};

class CSlides : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    std::int32_t get_Count() { return GetLongProperty(dispid::Slides_Count); }
    IDispatch* Item(const VARIANT& index) { return InvokeForDispatch(dispid::Slides_Item, {index}); }
};

class CPresentation : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    IDispatch* get_Slides() { return GetDispatchProperty(dispid::Presentation_Slides); }
    IDispatch* get_SlideShowSettings() { return GetDispatchProperty(dispid::Presentation_SlideShowSettings); }
    void Close() { InvokeMethod(dispid::Presentation_Close); }
};

class CPresentations : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    IDispatch* Open(const std::string& fileName, std::int32_t readOnly, std::int32_t untitled,
                    std::int32_t withWindow) {
        return InvokeForDispatch(dispid::Presentations_Open, {VARIANT::String(fileName), VARIANT::Int(readOnly),
                                                              VARIANT::Int(untitled), VARIANT::Int(withWindow)});
    }
};

class CApplication : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    IDispatch* get_Presentations() { return GetDispatchProperty(dispid::Application_Presentations); }
    void Quit() { InvokeMethod(dispid::Application_Quit); }
    void put_WindowState(std::int32_t state) { SetLongProperty(dispid::Application_WindowState, state); }
    void put_Visible(std::int32_t visible) { SetLongProperty(dispid::Application_Visible, visible); }
};

}   // namespace ppt
