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
// Also the engine's own: a slide's click steps, for shows that step them by themselves. The
// opening is the transition and the effects that run before the first click; a step's stored
// delay is the deck's own time after the step before (-1 where it has none).
constexpr DISPID Slide_OpeningSeconds = 0x60030002;
constexpr DISPID Slide_ClickStepCount = 0x60030003;
constexpr DISPID Slide_ClickStepSeconds = 0x60030004;       // (step, 1-based)
constexpr DISPID Slide_ClickStepStoredDelay = 0x60030005;   // (step, 1-based)
constexpr DISPID Slide_TriggerEffectCount = 0x60030006;     // effects started by a click on a shape
constexpr DISPID Slide_ClickActionCount = 0x60030007;       // shapes that act when clicked
// Also our own: the local files of the slide's media shapes, one a line: "1 " (played over and
// over while the slide is shown) or "0 ", the click step that starts it and a space (0: it
// starts with the slide), then the path.
constexpr DISPID Slide_MediaFiles = 0x60030008;
// Not of the model either: false only when nothing on the slide moves by itself beside its
// transition and effects (no media, no animated pictures), for runs that skip still time.
constexpr DISPID Slide_MovesByItself = 0x60030009;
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
// The engine's own: starts the next click step's effects, or says that the slide's transition
// still runs (Next goes to the next slide, whatever steps are left).
constexpr DISPID SlideShowView_NextEffect = 0x60030010;
// The engine's own too: true once the office has said that the slide's transition and all the
// effects started on it are over (false again with the next slide or the next step).
constexpr DISPID SlideShowView_AnimationsOver = 0x60030011;

// Application events.
constexpr DISPID Event_SlideShowEnd = 2014;

}   // namespace platform::office::dispid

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

}   // namespace platform::office::constants
