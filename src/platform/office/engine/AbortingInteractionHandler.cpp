#include "platform/office/engine/AbortingInteractionHandler.h"

#include "platform/debug/DebugOutput.h"
#include "platform/office/engine/UnoRuntime.h"

#include <cstdio>

#include <com/sun/star/task/ErrorCodeRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionContinuation.hpp>
#include <com/sun/star/task/XInteractionDisapprove.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>

namespace platform::office::lo {

using namespace ::com::sun::star;

std::string CauseOfLoadQuestion(const std::string& typeName, std::uint32_t errorCode, int* rank) {
    // The PowerPoint import's read error, which it gives for an encrypted (password) deck.
    constexpr std::uint32_t kPowerPointEncrypted = 0x00010b11;
    if (typeName.find("ErrorCodeRequest") != std::string::npos) {
        if (rank) *rank = errorCode == kPowerPointEncrypted ? 3 : 2;
        return errorCode == kPowerPointEncrypted ? "it is password-protected"
                                                 : "it is damaged, or in a format the office cannot read";
    }
    static const struct {
        const char* word;   // in the question's type name
        int rank;
        const char* cause;
    } kCauses[] = {
        {"PasswordRequest", 3, "it is password-protected"},
        {"BrokenPackageRequest", 2, "it is damaged"},
        {"InteractiveAugmentedIOException", 2, "it is damaged or cannot be read"},
        {"InteractiveIOException", 2, "it is damaged or cannot be read"},
        {"NoSuchFilterRequest", 1, "the office does not know its format (it may be no presentation)"},
        {"FilterOptionsRequest", 1, "the office does not know its format (it may be no presentation)"},
    };
    for (const auto& c : kCauses)
        if (typeName.find(c.word) != std::string::npos) {
            if (rank) *rank = c.rank;
            return c.cause;
        }
    if (rank) *rank = 0;
    return {};
}

std::string AbortingInteractionHandler::Cause() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_cause;
}

void AbortingInteractionHandler::handle(const uno::Reference<task::XInteractionRequest>& request) {
    if (!request.is()) return;
    std::string what = ToUtf8(request->getRequest().getValueTypeName());
    // The office's own error code travels in this one: it tells the reason.
    std::uint32_t errorCode = 0;
    if (task::ErrorCodeRequest code; request->getRequest() >>= code) {
        errorCode = std::uint32_t(code.ErrCode);
        char text[32];
        std::snprintf(text, sizeof text, " 0x%08x", unsigned(errorCode));
        what += text;
    }
    {
        int rank = 0;
        std::string cause = CauseOfLoadQuestion(what, errorCode, &rank);
        std::lock_guard<std::mutex> lock(m_lock);
        if (rank > m_rank) m_rank = rank, m_cause = std::move(cause);
    }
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

}   // namespace platform::office::lo
