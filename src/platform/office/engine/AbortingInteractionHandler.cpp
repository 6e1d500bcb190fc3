#include "platform/office/engine/AbortingInteractionHandler.h"

#include "platform/debug/DebugOutput.h"
#include "platform/office/engine/UnoRuntime.h"

#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionContinuation.hpp>
#include <com/sun/star/task/XInteractionDisapprove.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>

namespace platform::office::lo {

using namespace ::com::sun::star;

void AbortingInteractionHandler::handle(const uno::Reference<task::XInteractionRequest>& request) {
    if (!request.is()) return;
    std::string what = ToUtf8(request->getRequest().getValueTypeName());
    const uno::Sequence<uno::Reference<task::XInteractionContinuation>> continuations = request->getContinuations();
    uno::Reference<task::XInteractionContinuation> disapprove;
    for (const auto& continuation : continuations) {
        if (uno::Reference<task::XInteractionAbort>(continuation, uno::UNO_QUERY).is()) {
            OutputDebugStringF("office: answered '%s' with abort\n", what.c_str());
            continuation->select();
            return;
        }
        if (!disapprove.is() && uno::Reference<task::XInteractionDisapprove>(continuation, uno::UNO_QUERY).is())
            disapprove = continuation;
    }
    if (disapprove.is()) {
        OutputDebugStringF("office: answered '%s' with disapprove\n", what.c_str());
        disapprove->select();
        return;
    }
    OutputDebugStringF("office: question '%s' offers neither abort nor disapprove; left unanswered\n", what.c_str());
}

}  // namespace platform::office::lo
