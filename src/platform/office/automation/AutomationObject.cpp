#include "platform/office/automation/AutomationObject.h"

#include "platform/debug/DebugOutput.h"
#include "platform/office/OfficeError.h"
#include "platform/office/automation/AutomationCore.h"

#include <cmath>
#include <strings.h>

namespace platform::office {

using namespace platform::com;

// ---- Call ----

Call::Call(const DISPPARAMS* params, VARIANT* result, std::uint16_t flags)
    : m_params(params), m_result(result), m_flags(flags) {}

unsigned Call::Count() const { return m_params ? m_params->cArgs : 0; }

void Call::ExpectArguments(unsigned min, unsigned max) const {
    if (Count() < min || Count() > max) throw AutomationError(DISP_E_BADPARAMCOUNT, "wrong number of arguments");
}

const VARIANT& Call::Argument(unsigned i) const {
    if (i >= Count() || !m_params->rgvarg) throw AutomationError(DISP_E_PARAMNOTFOUND, "argument missing", i);
    // Positional arguments arrive last first; a property's new value is the only argument.
    const VARIANT* v = &m_params->rgvarg[Count() - 1 - i];
    if (v->vt == (VT_BYREF | VT_VARIANT)) {
        if (!v->pvarVal) throw AutomationError(DISP_E_TYPEMISMATCH, "empty reference argument", i);
        v = v->pvarVal;
    }
    return *v;
}

std::int32_t Call::Int(unsigned i) const {
    const VARIANT& v = Argument(i);
    switch (v.vt) {
    case VT_I4: return v.lVal;
    case VT_BOOL: return v.boolVal ? -1 : 0;
    case VT_R4:
        if (std::isfinite(v.fltVal) && std::fabs(v.fltVal) < 2.1e9f) return std::int32_t(std::lround(v.fltVal));
        break;
    default: break;
    }
    throw AutomationError(DISP_E_TYPEMISMATCH, "a number was expected", i);
}

std::int32_t Call::IntOr(unsigned i, std::int32_t fallback) const {
    if (i >= Count()) return fallback;
    const VARIANT& v = Argument(i);
    return v.vt == VT_EMPTY ? fallback : Int(i);
}

float Call::Float(unsigned i) const {
    const VARIANT& v = Argument(i);
    switch (v.vt) {
    case VT_R4: return v.fltVal;
    case VT_I4: return float(v.lVal);
    default: break;
    }
    throw AutomationError(DISP_E_TYPEMISMATCH, "a number was expected", i);
}

std::string Call::String(unsigned i) const {
    const VARIANT& v = Argument(i);
    if (v.vt != VT_BSTR) throw AutomationError(DISP_E_TYPEMISMATCH, "a string was expected", i);
    return v.bstrVal;
}

void Call::ReturnInt(std::int32_t value) {
    if (m_result) *m_result = VARIANT::Int(value);
}

void Call::ReturnFloat(float value) {
    if (m_result) *m_result = VARIANT::Float(value);
}

void Call::ReturnString(std::string_view value) {
    if (m_result) *m_result = VARIANT::String(value);
}

void Call::ReturnObject(IDispatch* object) {
    if (m_result) {
        m_result->Clear();
        m_result->vt = VT_DISPATCH;
        m_result->pdispVal = object;   // the reference passes to the result
    } else if (object) {
        object->Release();
    }
}

// ---- AutomationObject ----

AutomationObject::AutomationObject(std::shared_ptr<AutomationCore> core) : m_core(std::move(core)) {}

AutomationObject::~AutomationObject() = default;

HRESULT AutomationObject::QueryInterface(const IID& riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG AutomationObject::AddRef() { return ++m_refs; }

ULONG AutomationObject::Release() {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT AutomationObject::GetTypeInfoCount(unsigned int* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT AutomationObject::GetTypeInfo(unsigned int, LCID, void** typeInfo) {
    if (typeInfo) *typeInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT AutomationObject::GetIDsOfNames(const IID& riid, const char** names, unsigned int count, LCID, DISPID* ids) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (unsigned int i = 0; i < count; ++i) ids[i] = -1;   // DISPID_UNKNOWN
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    for (const auto& [name, id] : Members())
        if (strcasecmp(name, names[0]) == 0) {
            ids[0] = id;
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;   // no named arguments
        }
    return DISP_E_UNKNOWNNAME;
}

std::string AutomationObject::MemberName(DISPID member) const {
    for (const auto& [name, id] : Members())
        if (id == member) return name;
    return std::to_string(member);
}

HRESULT AutomationObject::Invoke(DISPID member, const IID& riid, LCID, std::uint16_t flags, DISPPARAMS* params,
                                 VARIANT* result, EXCEPINFO* excepInfo, unsigned int* argErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (result) result->Clear();
    HRESULT hr = S_OK;
    std::string text;
    try {
        m_core->CheckThread();
        if (params && params->cNamedArgs > 0 &&
            !((flags & DISPATCH_PROPERTYPUT) && params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
              params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
            throw AutomationError(DISP_E_PARAMNOTFOUND, "named arguments are not supported", 0);
        Call call(params, result, flags);
        if (!Dispatch(member, call)) return DISP_E_MEMBERNOTFOUND;
        return S_OK;
    } catch (const AutomationError& e) {
        if (argErr && e.Argument() != ~0u) *argErr = e.Argument();
        OutputDebugStringF("office: %s.%s: %s\n", ObjectName(), MemberName(member).c_str(), e.what());
        if (result) result->Clear();
        return e.Result();
    } catch (const OfficeError& e) {
        hr = e.Result();
        text = e.what();
    } catch (const std::exception& e) {
        hr = E_FAIL;
        text = e.what();
    } catch (...) {
        hr = E_FAIL;
        text = "unknown failure";
    }
    if (result) result->Clear();
    std::string description = std::string(ObjectName()) + "." + MemberName(member) + " : " + text;
    OutputDebugStringF("office: %s\n", description.c_str());
    if (!excepInfo) return hr;
    excepInfo->scode = hr;
    excepInfo->description = description;
    return DISP_E_EXCEPTION;
}

}   // namespace platform::office
