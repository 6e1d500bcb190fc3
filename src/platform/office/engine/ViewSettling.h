#pragma once
// The panes of a presentation's view (slide pane, main view) come some time after the document
// has loaded. A windowed show hides the side panes as it starts and then waits, up to a minute,
// for that change to happen: when the slide pane has not come yet, there is no change to wait
// for. And once the frame's own furniture (menus, toolbars) is hidden, a slide pane still on
// its way never comes. So the view is brought to rest before either.
// Thread-safety: any thread (the view is looked at on the office's main thread).

#include <com/sun/star/lang/XComponent.hpp>

namespace platform::office {

class OfficeSession;

// Waits (at most 10 s) until the view's current panes are the requested ones; false when they
// did not settle (the difference is written to the debugger output). Throws OfficeError when
// the office fails.
bool SettleView(OfficeSession& session,
                const ::com::sun::star::uno::Reference<::com::sun::star::lang::XComponent>& document);

}   // namespace platform::office
