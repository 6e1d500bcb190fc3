#pragma once
// The failure of an engine step, carrying the result code that the automation call returns.
// Thrown inside the office layer only; the automation objects turn it into a failed HRESULT.

#include "platform/com/Com.h"

#include <stdexcept>
#include <string>

namespace platform::office {

class OfficeError : public std::runtime_error {
public:
    explicit OfficeError(const std::string& text, com::HRESULT hr = com::E_FAIL) : std::runtime_error(text), m_hr(hr) {}
    com::HRESULT Result() const { return m_hr; }

private:
    com::HRESULT m_hr;
};

// The office instance is gone (ended, killed or its connection lost).
class OfficeGoneError : public OfficeError {
public:
    explicit OfficeGoneError(const std::string& text) : OfficeError(text, com::RPC_E_DISCONNECTED) {}
};

// A step ran out of time and our office was ended for it.
class OfficeTimeoutError : public OfficeGoneError {
public:
    using OfficeGoneError::OfficeGoneError;
};

}   // namespace platform::office
