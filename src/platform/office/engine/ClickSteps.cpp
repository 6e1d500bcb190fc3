/*
 * Turns a draw page's animation tree into plain numbers: how many clicks the main sequence needs,
 * how long the effects of a click run, and at which click a media shape starts. MainSequenceGroups
 * flattens the main sequence into groups marked as waiting for a click or not, and ReadClickSteps
 * and ReadMediaStarts both count steps from that list, so their numbering agrees. Lengths come
 * from a recursive walk over the nodes below a group. Nothing is kept between calls, and UNO
 * exceptions pass through to the caller.
 */
#include "platform/office/engine/ClickSteps.h"

#include "platform/office/engine/UnoRuntime.h"

#include <com/sun/star/animations/AnimationNodeType.hpp>
#include <com/sun/star/animations/Event.hpp>
#include <com/sun/star/animations/EventTrigger.hpp>
#include <com/sun/star/animations/Timing.hpp>
#include <com/sun/star/animations/XAnimationNode.hpp>
#include <com/sun/star/animations/XAnimationNodeSupplier.hpp>
#include <com/sun/star/animations/XCommand.hpp>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/presentation/ClickAction.hpp>
#include <com/sun/star/presentation/EffectCommands.hpp>
#include <com/sun/star/presentation/EffectNodeType.hpp>

#include <algorithm>
#include <cmath>

namespace platform::office {

using namespace ::com::sun::star;
using lo::FromUtf8;

namespace {

// A time value of the animation model: seconds, or nothing (void, indefinite, an event).
double Seconds(const uno::Any& value) {
    // A failed extraction leaves the 0 in place, and negative, infinite or NaN values become 0
    // too, so callers can add and compare results without checks of their own.
    double seconds = 0;
    if ((value >>= seconds) && std::isfinite(seconds) && seconds > 0) return seconds;
    return 0;
}

std::vector<uno::Reference<animations::XAnimationNode>> Children(
    const uno::Reference<animations::XAnimationNode>& node) {
    std::vector<uno::Reference<animations::XAnimationNode>> children;
    // The query gives null instead of throwing, so a null node or one that cannot have children
    // yields an empty list. That is what ends the recursion in NodeSeconds and PlayedShapes.
    uno::Reference<container::XEnumerationAccess> access(node, uno::UNO_QUERY);
    if (!access.is()) return children;
    uno::Reference<container::XEnumeration> items = access->createEnumeration();
    while (items.is() && items->hasMoreElements()) {
        uno::Reference<animations::XAnimationNode> child(items->nextElement(), uno::UNO_QUERY);
        if (child.is()) children.push_back(child);
    }
    return children;
}

// How long a node runs from its parent's start: its own delay, then its length or its
// children's (side by side in a par, one after another in a seq), repeats included.
double NodeSeconds(const uno::Reference<animations::XAnimationNode>& node) {
    double length = Seconds(node->getDuration());
    const auto children = Children(node);
    if (!children.empty()) {
        double inner = 0;
        // With children of 1 s and 2 s a seq gives 3 s; any other node type is treated as running
        // them side by side and gives 2 s.
        const bool sequence = node->getType() == animations::AnimationNodeType::SEQ;
        for (const auto& child : children) {
            const double part = NodeSeconds(child);
            inner = sequence ? inner + part : std::max(inner, part);
        }
        // The longer of the two counts: a stated duration of 5 s over children of 3 s stays 5 s,
        // while a node without a usable duration takes its children's length.
        length = std::max(length, inner);
    }
    // A count that is no number (void, indefinite), or one of 100 and more, counts as a single
    // pass, so that an endless effect still gets a finite length.
    double repeats = 0;
    if ((node->getRepeatCount() >>= repeats) && std::isfinite(repeats) && repeats > 1 && repeats < 100)
        length *= repeats;
    // The delay is added after the repeats and so counts once: a delay of 0.5 s, a length of 2 s
    // and 3 repeats give 6.5 s.
    return Seconds(node->getBegin()) + length;
}

// The first user data entry of that name decides; a node without one is DEFAULT and so matches
// neither the main nor an interactive sequence.
sal_Int16 EffectNodeType(const uno::Reference<animations::XAnimationNode>& node) {
    for (const beans::NamedValue& value : node->getUserData())
        if (value.Name == "node-type") {
            sal_Int16 type = 0;
            value.Value >>= type;
            return type;
        }
    return presentation::EffectNodeType::DEFAULT;
}

// Whether a group of the main sequence waits for the next click, and the delay a deck stored
// beside that click (a begin of "next click, or after so many seconds").
bool WaitsForClick(const uno::Any& begin, double* storedDelay) {
    *storedDelay = -1;
    // Matches a begin, or one of its alternatives, that is an event triggered by the next click.
    auto onNext = [](const uno::Any& value) {
        animations::Event event;
        return (value >>= event) && event.Trigger == animations::EventTrigger::ON_NEXT;
    };
    if (onNext(begin)) return true;
    uno::Sequence<uno::Any> alternatives;
    if (!(begin >>= alternatives)) return false;
    bool waits = false;
    // The loop does not stop at the click, because the delay may stand before or after it: the
    // pair "next click, 4.5" returns true and stores 4.5. A delay of 0 is valid, which is why -1
    // stands for none.
    for (const uno::Any& alternative : alternatives) {
        double seconds = 0;
        if (onNext(alternative)) waits = true;
        else if ((alternative >>= seconds) && std::isfinite(seconds) && seconds >= 0) *storedDelay = seconds;
    }
    return waits;
}

// The groups of the slide's main sequence, in order, each with whether it waits for a click.
struct MainGroup {
    uno::Reference<animations::XAnimationNode> node;
    bool click = false;
    // Meaningful only when click is true; ReadClickSteps ignores it for groups that start by
    // themselves.
    double storedDelay = -1;
};

// A null root gives no groups, which lets ReadMediaStarts pass on the page's animation node
// unchecked.
std::vector<MainGroup> MainSequenceGroups(const uno::Reference<animations::XAnimationNode>& root) {
    std::vector<MainGroup> groups;
    if (!root.is()) return groups;
    for (const auto& sequence : Children(root)) {
        if (EffectNodeType(sequence) != presentation::EffectNodeType::MAIN_SEQUENCE) continue;
        for (const auto& group : Children(sequence)) {
            MainGroup g{group};
            g.click = WaitsForClick(group->getBegin(), &g.storedDelay);
            groups.push_back(g);
        }
    }
    return groups;
}

// The shapes whose media a node, or any node below it, starts playing.
void PlayedShapes(const uno::Reference<animations::XAnimationNode>& node,
                  std::vector<uno::Reference<uno::XInterface>>* shapes) {
    if (uno::Reference<animations::XCommand> command(node, uno::UNO_QUERY);
        command.is() && command->getCommand() == presentation::EffectCommands::PLAY) {
        // The target is an Any and need not hold an interface; one that does not gives null here
        // and is left out.
        uno::Reference<uno::XInterface> target(command->getTarget(), uno::UNO_QUERY);
        if (target.is()) shapes->push_back(target);
    }
    for (const auto& child : Children(node)) PlayedShapes(child, shapes);
}

int ClickActions(const uno::Reference<beans::XPropertySet>& page) {
    uno::Reference<container::XIndexAccess> shapes(page, uno::UNO_QUERY);
    if (!shapes.is()) return 0;
    int count = 0;
    for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
        // The property is asked for before it is read, since reading an unknown one throws and
        // would end the count for the whole page.
        uno::Reference<beans::XPropertySet> shape(shapes->getByIndex(i), uno::UNO_QUERY);
        if (!shape.is() || !shape->getPropertySetInfo()->hasPropertyByName(FromUtf8("OnClick"))) continue;
        presentation::ClickAction action = presentation::ClickAction_NONE;
        shape->getPropertyValue(FromUtf8("OnClick")) >>= action;
        if (action != presentation::ClickAction_NONE) ++count;
    }
    return count;
}

}   // namespace

// Example: a group of 1 s that starts by itself, a click group of 2 s, a following group with a
// delay of 0.5 s and a length of 1 s, then a click group of 3 s give leadingSeconds 1 and
// effectSeconds 3.5 and 3.
ClickSteps ReadClickSteps(const uno::Reference<beans::XPropertySet>& page) {
    ClickSteps steps;
    sal_Int16 transitionType = 0;
    page->getPropertyValue(FromUtf8("TransitionType")) >>= transitionType;
    if (transitionType != 0 && page->getPropertySetInfo()->hasPropertyByName(FromUtf8("TransitionDuration")))
        steps.transitionSeconds = Seconds(page->getPropertyValue(FromUtf8("TransitionDuration")));
    steps.clickActions = ClickActions(page);

    uno::Reference<animations::XAnimationNodeSupplier> supplier(page, uno::UNO_QUERY);
    // A page without animations still returns its transition and click actions, which were read
    // above.
    if (!supplier.is() || !supplier->getAnimationNode().is()) return steps;
    for (const auto& sequence : Children(supplier->getAnimationNode()))
        if (EffectNodeType(sequence) == presentation::EffectNodeType::INTERACTIVE_SEQUENCE)
            steps.triggerEffects += int(Children(sequence).size());
    // Each group waits for a click, or follows the group before it by itself.
    for (const MainGroup& group : MainSequenceGroups(supplier->getAnimationNode())) {
        double length = 0;
        // A group's children run side by side, so the longest one sets the group's length.
        for (const auto& child : Children(group.node)) length = std::max(length, NodeSeconds(child));
        if (group.click) {
            // Both vectors grow together, so an index means the same step in each of them.
            steps.effectSeconds.push_back(length);
            steps.storedDelays.push_back(group.storedDelay);
        } else if (steps.effectSeconds.empty()) {
            steps.leadingSeconds += Seconds(group.node->getBegin()) + length;
        } else {
            // A group that waits for nothing lengthens the step before it, its own delay included.
            steps.effectSeconds.back() += Seconds(group.node->getBegin()) + length;
        }
    }
    return steps;
}

std::vector<MediaStart> ReadMediaStarts(const uno::Reference<beans::XPropertySet>& page) {
    std::vector<MediaStart> starts;
    uno::Reference<animations::XAnimationNodeSupplier> supplier(page, uno::UNO_QUERY);
    if (!supplier.is()) return starts;
    int step = 0;
    for (const MainGroup& group : MainSequenceGroups(supplier->getAnimationNode())) {
        // The bool adds 1 for a click group and 0 otherwise, so groups before the first click
        // belong to step 0 and later ones to the click they follow.
        step += group.click;
        std::vector<uno::Reference<uno::XInterface>> shapes;
        PlayedShapes(group.node, &shapes);
        // Groups come in show order, so keeping the first find keeps the earliest step: a shape
        // played in steps 1 and 3 is listed with step 1.
        for (const auto& shape : shapes)
            if (std::none_of(starts.begin(), starts.end(), [&](const MediaStart& s) { return s.shape == shape; }))
                starts.push_back({shape, step});
    }
    return starts;
}

}   // namespace platform::office
