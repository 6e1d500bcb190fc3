/*
 * Looks through the deck's slides and writes the outcome to the office's DisableOpenGL setting.
 * The setting holds for the whole show, so a single slide that needs OpenGL decides for all of
 * them, and the scan stops there. Reading the deck and writing the setting share one session
 * guard, and an OfficeError on the way ends as a line in the debugger output.
 */
#include "platform/office/engine/TransitionEngine.h"

#include "platform/debug/DebugOutput.h"
#include "platform/office/engine/OfficeSession.h"
#include "platform/office/engine/UnoRuntime.h"

#include <com/sun/star/animations/TransitionSubType.hpp>
#include <com/sun/star/animations/TransitionType.hpp>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameReplace.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>

namespace platform::office {

using namespace ::com::sun::star;
using lo::FromUtf8;

bool DrawnAlikeWithoutOpenGl(sal_Int16 type, sal_Int16 subtype) {
    namespace T = animations::TransitionType;
    namespace S = animations::TransitionSubType;
    // All of miscShapeWipe, though its heart and keyhole exist in 2D too: the OpenGL engine takes
    // some of its subtypes for 3D kinds of its own (heart is its honeycomb).
    if (type == T::MISCSHAPEWIPE) return false;
    // Both values have to match: a zoom with another subtype still counts as drawn alike.
    if (type == T::ZOOM && subtype == S::ROTATEIN) return false;
    return true;
}

namespace {

// Every slide's transition is drawn alike without OpenGL; false when one is not, or the deck
// cannot be read.
bool AllDrawnAlikeWithoutOpenGl(const uno::Reference<lang::XComponent>& document) {
    uno::Reference<container::XIndexAccess> pages(
        uno::Reference<drawing::XDrawPagesSupplier>(document, uno::UNO_QUERY_THROW)->getDrawPages(),
        uno::UNO_QUERY_THROW);
    // A deck without slides passes through to true and so gets the 2D engine.
    for (sal_Int32 i = 0; i < pages->getCount(); ++i) {
        uno::Reference<beans::XPropertySet> page(pages->getByIndex(i), uno::UNO_QUERY_THROW);
        sal_Int16 type = 0, subtype = 0;
        // The extraction fails when the value is missing or doesn't fit a sal_Int16. Without this
        // check the slide would be judged by the initial 0/0 and pass as drawn alike.
        if (!(page->getPropertyValue(FromUtf8("TransitionType")) >>= type) ||
            !(page->getPropertyValue(FromUtf8("TransitionSubtype")) >>= subtype))
            return false;
        if (!DrawnAlikeWithoutOpenGl(type, subtype)) {
            OutputDebugStringF("office: slide %d has a transition (%d/%d) that only OpenGL draws\n", int(i + 1),
                               int(type), int(subtype));
            return false;
        }
    }
    return true;
}

// The office's own switch (in our office's private profile, read at each transition).
void SetOpenGlDisabled(const uno::Reference<uno::XComponentContext>& context, bool disabled) {
    auto provider = configuration::theDefaultProvider::get(context);
    const uno::Any arg(
        beans::NamedValue(FromUtf8("nodepath"), uno::Any(FromUtf8("/org.openoffice.Office.Common/VCL"))));
    // The update access is rooted at the nodepath, so the name replaced below is relative to it.
    uno::Reference<container::XNameReplace> vcl(
        provider->createInstanceWithArguments(FromUtf8("com.sun.star.configuration.ConfigurationUpdateAccess"),
                                              uno::Sequence<uno::Any>(&arg, 1)),
        uno::UNO_QUERY_THROW);
    vcl->replaceByName(FromUtf8("DisableOpenGL"), uno::Any(disabled));
    // Until the commit, the new value exists only in this access object and would be lost with it.
    uno::Reference<util::XChangesBatch>(vcl, uno::UNO_QUERY_THROW)->commitChanges();
}

}   // namespace

void ChooseTransitionEngine(OfficeSession& session, const uno::Reference<lang::XComponent>& document) {
    try {
        OfficeSession::Guard guard(session, "choosing the transitions' engine", session.Options().callTimeout);
        try {
            const bool twoD = AllDrawnAlikeWithoutOpenGl(document);
            // False is written too, so a true left by an earlier deck does not carry over. If the
            // scan throws, this line is not reached and the setting stays as it was.
            SetOpenGlDisabled(session.Context(), twoD);
            OutputDebugStringF("office: transitions drawn by the %s engine\n", twoD ? "2D" : "OpenGL");
        } catch (...) {
            guard.Rethrow();
        }
    } catch (const OfficeError& e) {
        OutputDebugStringF("office: %s; the transitions stay with the office's own choice\n", e.what());
    }
}

}   // namespace platform::office
