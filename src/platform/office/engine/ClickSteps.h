#pragma once
// What a slide's animations ask of a show that runs without anyone at the desk: its click steps
// (each the effects that one click starts, with those that follow it by themselves), how long
// each step's effects take, the delays a deck stores for its clicks (rehearsed), and what only a
// person could set off (effects started by a click on a given shape, shapes with a click action).
//
// Thread-safety: the automation server's thread (it reads the office).

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/uno/XInterface.hpp>

#include <vector>

namespace platform::office {

struct ClickSteps {
    double transitionSeconds = 0;        // the slide's own transition, 0 without one
    double leadingSeconds = 0;           // effects that run by themselves before the first click
    std::vector<double> effectSeconds;   // per step: its effects' length
    std::vector<double> storedDelays;    // per step: stored seconds after the step before, < 0 none
    int triggerEffects = 0;              // effects waiting for a click on a shape
    int clickActions = 0;                // shapes that act when clicked (buttons, hyperlinks)
};

// Reads one draw page; a page without animations has no steps. Throws uno::Exception.
ClickSteps ReadClickSteps(const ::com::sun::star::uno::Reference<::com::sun::star::beans::XPropertySet>& page);

// A shape whose media the slide's main sequence starts playing, and the click step (counted as
// ReadClickSteps counts them, 1-based) that starts it; 0 for the effects that run by themselves
// before the first click. Each shape once, at the first step that starts it.
struct MediaStart {
    ::com::sun::star::uno::Reference<::com::sun::star::uno::XInterface> shape;
    int step = 0;
};
// Throws uno::Exception.
std::vector<MediaStart> ReadMediaStarts(
    const ::com::sun::star::uno::Reference<::com::sun::star::beans::XPropertySet>& page);

}   // namespace platform::office
