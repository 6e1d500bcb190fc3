#pragma once
// The office has two engines for slide transitions. Its OpenGL one draws each transition in a
// window of its own, set up anew for every one: under a software GL that set-up costs about a
// third of a 1 s fade, and the window's end exposes the show, which then shows its plain white
// page for a moment. Its own 2D engine draws the same crossfade, fade through a colour and
// diamond iris; only the 3D kinds (those behind miscShapeWipe: cube, vortex, honeycomb, ...) and
// the newsflash exist in OpenGL alone, and without it they become cuts. So a show whose
// transitions are all drawn alike by the 2D engine gets that one.
// Thread-safety: any thread.

#include <com/sun/star/lang/XComponent.hpp>
#include <sal/types.h>

namespace platform::office {

class OfficeSession;

// False for a transition (css::animations::TransitionType, TransitionSubType) that only the
// OpenGL engine draws as the deck means it.
bool DrawnAlikeWithoutOpenGl(sal_Int16 type, sal_Int16 subtype);

// Picks the engine for the show the office plays next (its one show): the 2D one when every
// slide's transition is drawn alike by it, else OpenGL. Before the show starts; the office asks
// at each transition. A deck or setting that cannot be read leaves OpenGL on. Never throws.
void ChooseTransitionEngine(OfficeSession& session,
                            const ::com::sun::star::uno::Reference<::com::sun::star::lang::XComponent>& document);

}   // namespace platform::office
