#pragma once
// Answers every question the office asks while loading (password, repair, filter choice,
// version warnings) with "abort", or "disapprove" where it offers no abort, so that no load
// ever waits for a person. Each question is written to the debugger output.
// It remembers what the questions said of the file, so that a failed load can say why.
// Thread-safety: called on UNO bridge threads; Cause() may be read from any thread.

#include <com/sun/star/task/XInteractionHandler.hpp>
#include <cppuhelper/implbase1.hxx>

#include <cstdint>
#include <mutex>
#include <string>

namespace platform::office::lo {

class AbortingInteractionHandler : public cppu::WeakImplHelper1<::com::sun::star::task::XInteractionHandler> {
public:
    void SAL_CALL
    handle(const ::com::sun::star::uno::Reference<::com::sun::star::task::XInteractionRequest>& request) override;

    // Why the file could not be read, as its questions told ("it is password-protected", "it is
    // damaged", "the office does not know its format"); "" when none told.
    std::string Cause() const;

private:
    mutable std::mutex m_lock;
    int m_rank = 0;   // of the cause told so far: a damaged package outranks the filter it then lacks
    std::string m_cause;
};

// The cause a load reports with a question of this type (its UNO type name; the office's error
// code for an ErrorCodeRequest); "" for none.
std::string CauseOfLoadQuestion(const std::string& typeName, std::uint32_t errorCode, int* rank);

}   // namespace platform::office::lo
