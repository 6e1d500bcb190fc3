#pragma once
// The member ids and constants this automation server answers to: those of the presentation
// program's object model that the slide show control uses. The one table of them: the control's
// client objects (slideshow/PowerPointObjects.h) call by these ids too.

#include "platform/com/Com.h"

namespace platform::office::dispid {

using com::DISPID;

constexpr DISPID Application_Presentations = 2001;
constexpr DISPID Application_Quit = 2021;
constexpr DISPID Application_WindowState = 2029;
constexpr DISPID Application_Visible = 2030;
constexpr DISPID Presentations_Open = 2004;
constexpr DISPID Presentation_Slides = 2011;
constexpr DISPID Presentation_SlideShowSettings = 2015;
constexpr DISPID Presentation_Close = 2039;
constexpr DISPID Slides_Count = 11;
constexpr DISPID Slides_Item = 0;
constexpr DISPID Slide_SlideShowTransition = 2005;
// Not of the presentation program's model: the slide's speaker notes as one text, for runs that
// turn them into subtitles (the model's own way there is five objects deep).
constexpr DISPID Slide_NotesText = 0x60030001;
// Not of the model either: false only when nothing on the slide moves by itself (no
// transition, effects, media or animated pictures), for runs that skip still time.
constexpr DISPID Slide_MovesByItself = 0x60030002;
constexpr DISPID SlideShowTransition_AdvanceOnTime = 2004;
constexpr DISPID SlideShowTransition_AdvanceTime = 2005;
constexpr DISPID SlideShowSettings_AdvanceMode = 2007;
constexpr DISPID SlideShowSettings_Run = 2008;
constexpr DISPID SlideShowSettings_ShowType = 2010;
constexpr DISPID SlideShowSettings_RangeType = 2014;
constexpr DISPID SlideShowWindow_View = 2003;
constexpr DISPID SlideShowWindow_Activate = 2012;
constexpr DISPID SlideShowView_State = 2006;
constexpr DISPID SlideShowView_Next = 2019;
constexpr DISPID SlideShowView_CurrentShowPosition = 2027;

// Application events.
constexpr DISPID Event_SlideShowEnd = 2014;

}  // namespace platform::office::dispid

namespace platform::office::constants {

constexpr std::int32_t msoFalse = 0;
constexpr std::int32_t msoTrue = -1;
constexpr std::int32_t ppShowAll = 1;
constexpr std::int32_t ppShowTypeSpeaker = 1;
constexpr std::int32_t ppShowTypeKiosk = 3;
constexpr std::int32_t ppSlideShowManualAdvance = 1;
constexpr std::int32_t ppSlideShowUseSlideTimings = 2;
constexpr std::int32_t ppSlideShowRunning = 1;
constexpr std::int32_t ppSlideShowPaused = 2;
constexpr std::int32_t ppSlideShowBlackScreen = 3;
constexpr std::int32_t ppSlideShowWhiteScreen = 4;
constexpr std::int32_t ppSlideShowDone = 5;
constexpr std::int32_t ppWindowNormal = 1;
constexpr std::int32_t ppWindowMinimized = 2;

}  // namespace platform::office::constants
