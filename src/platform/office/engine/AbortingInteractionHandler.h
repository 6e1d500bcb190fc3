#pragma once
// Answers every question the office asks while loading (password, repair, filter choice,
// version warnings) with "abort", or "disapprove" where it offers no abort, so that no load
// ever waits for a person. Each question is written to the debugger output.
// Thread-safety: called on UNO bridge threads; holds no state.

#include <com/sun/star/task/XInteractionHandler.hpp>
#include <cppuhelper/implbase1.hxx>

namespace platform::office::lo {

class AbortingInteractionHandler : public cppu::WeakImplHelper1<::com::sun::star::task::XInteractionHandler> {
public:
    void SAL_CALL handle(const ::com::sun::star::uno::Reference<::com::sun::star::task::XInteractionRequest>& request) override;
};

}  // namespace platform::office::lo
