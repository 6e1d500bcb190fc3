#pragma once
// The base of every object this automation server hands out: reference counting, identity,
// and an Invoke that turns every failure of a member (a thrown OfficeError, AutomationError or
// anything else) into a failed HRESULT with its text in EXCEPINFO. Nothing thrown ever leaves
// Invoke. Calls from any thread but the one that created the Application fail with
// RPC_E_WRONG_THREAD.
//
// Thread-safety: reference counting is atomic; everything else runs on the creating thread.

#include "platform/com/Com.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::office {

class AutomationCore;

// A failure of the call itself (wrong arguments), reported as its HRESULT without EXCEPINFO.
class AutomationError : public std::runtime_error {
public:
    AutomationError(com::HRESULT hr, const std::string& text, unsigned argument = ~0u)
        : std::runtime_error(text), m_hr(hr), m_argument(argument) {}
    com::HRESULT Result() const { return m_hr; }
    unsigned Argument() const { return m_argument; }

private:
    com::HRESULT m_hr;
    unsigned m_argument;
};

// The arguments and result of one call.
class Call {
public:
    Call(const com::DISPPARAMS* params, com::VARIANT* result, std::uint16_t flags);

    std::uint16_t Flags() const { return m_flags; }
    bool IsGet() const { return (m_flags & com::DISPATCH_PROPERTYGET) != 0; }
    bool IsPut() const { return (m_flags & com::DISPATCH_PROPERTYPUT) != 0; }
    bool IsMethod() const { return (m_flags & com::DISPATCH_METHOD) != 0; }
    unsigned Count() const;

    // Positional argument i (0 = first); the value of a property put is argument 0. Each
    // throws AutomationError (DISP_E_PARAMNOTFOUND when missing, DISP_E_TYPEMISMATCH).
    std::int32_t Int(unsigned i) const;
    std::int32_t IntOr(unsigned i, std::int32_t fallback) const;
    float Float(unsigned i) const;
    std::string String(unsigned i) const;

    void ReturnInt(std::int32_t value);
    void ReturnFloat(float value);
    void ReturnString(std::string_view value);
    void ReturnObject(com::IDispatch* object);   // takes over one reference

    // Throws DISP_E_BADPARAMCOUNT unless the count lies between min and max.
    void ExpectArguments(unsigned min, unsigned max) const;

private:
    const com::VARIANT& Argument(unsigned i) const;
    const com::DISPPARAMS* m_params;
    com::VARIANT* m_result;
    std::uint16_t m_flags;
};

class AutomationObject : public com::IDispatch {
public:
    explicit AutomationObject(std::shared_ptr<AutomationCore> core);
    virtual ~AutomationObject();

    com::HRESULT QueryInterface(const com::IID& riid, void** object) override;
    com::ULONG AddRef() override;
    com::ULONG Release() override;
    com::HRESULT GetTypeInfoCount(unsigned int* count) override;
    com::HRESULT GetTypeInfo(unsigned int index, com::LCID lcid, void** typeInfo) override;
    com::HRESULT GetIDsOfNames(const com::IID& riid, const char** names, unsigned int count, com::LCID lcid,
                               com::DISPID* ids) override;
    com::HRESULT Invoke(com::DISPID member, const com::IID& riid, com::LCID lcid, std::uint16_t flags,
                        com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* excepInfo,
                        unsigned int* argErr) override;

protected:
    using MemberNames = std::vector<std::pair<const char*, com::DISPID>>;
    virtual const char* ObjectName() const = 0;
    virtual const MemberNames& Members() const = 0;
    // Runs one member; false when this object has no member of that id and kind.
    virtual bool Dispatch(com::DISPID member, Call& call) = 0;

    const std::shared_ptr<AutomationCore>& Core() const { return m_core; }
    std::string MemberName(com::DISPID member) const;

private:
    std::atomic<com::ULONG> m_refs{1};
    std::shared_ptr<AutomationCore> m_core;
};

}   // namespace platform::office
