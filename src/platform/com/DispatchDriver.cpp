#include "platform/com/DispatchDriver.h"

#include <cmath>
#include <cstdio>

namespace platform::com {
namespace {

std::string HexResult(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(hr));
    return text;
}

[[noreturn]] void ThrowFailure(DISPID dispid, HRESULT hr, const EXCEPINFO& excep) {
    if (hr == DISP_E_EXCEPTION) {
        HRESULT code = FAILED(excep.scode) ? excep.scode : hr;
        std::string text = excep.description.empty() ? "the object reported an exception" : excep.description;
        throw DispatchException(code, text);
    }
    throw DispatchException(hr, "member " + std::to_string(dispid) + " failed: " + HexResult(hr));
}

// The object held by a result (one new reference), or null for an empty result.
IDispatch* TakeObject(DISPID dispid, VARIANT& result) {
    const VARIANT* v = &result;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    if (v->vt == VT_EMPTY) return nullptr;
    if (v->vt != VT_DISPATCH)
        throw DispatchException(DISP_E_TYPEMISMATCH, "member " + std::to_string(dispid) + " did not return an object");
    IDispatch* object = v->pdispVal;
    if (object) object->AddRef();
    return object;
}

std::int32_t ToLong(DISPID dispid, const VARIANT& result) {
    const VARIANT* v = &result;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    switch (v->vt) {
    case VT_I4: return v->lVal;
    case VT_BOOL: return v->boolVal ? -1 : 0;
    case VT_R4:
        if (std::isfinite(v->fltVal) && std::fabs(v->fltVal) < 2.1e9f) return std::int32_t(std::lround(v->fltVal));
        break;
    default: break;
    }
    throw DispatchException(DISP_E_TYPEMISMATCH, "member " + std::to_string(dispid) + " did not return a number");
}

}   // namespace

DispatchDriver::DispatchDriver(IDispatch* dispatch, bool addRef) : m_lpDispatch(dispatch) {
    if (addRef && m_lpDispatch) m_lpDispatch->AddRef();
}

DispatchDriver::DispatchDriver(const DispatchDriver& other) : m_lpDispatch(other.m_lpDispatch) {
    if (m_lpDispatch) m_lpDispatch->AddRef();
}

DispatchDriver& DispatchDriver::operator=(const DispatchDriver& other) {
    if (this == &other) return *this;
    if (other.m_lpDispatch) other.m_lpDispatch->AddRef();
    ReleaseDispatch();
    m_lpDispatch = other.m_lpDispatch;
    m_bAutoRelease = true;
    return *this;
}

DispatchDriver::~DispatchDriver() { ReleaseDispatch(); }

bool DispatchDriver::CreateDispatch(std::string_view progId) {
    ReleaseDispatch();
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(progId, &clsid))) return false;
    IDispatch* object = nullptr;
    if (FAILED(CoCreateInstance(clsid, &object)) || !object) return false;
    AttachDispatch(object, true);
    return true;
}

void DispatchDriver::AttachDispatch(IDispatch* dispatch, bool autoRelease) {
    if (dispatch == m_lpDispatch) {
        m_bAutoRelease = autoRelease;
        return;
    }
    ReleaseDispatch();
    m_lpDispatch = dispatch;
    m_bAutoRelease = autoRelease;
}

IDispatch* DispatchDriver::DetachDispatch() {
    IDispatch* dispatch = m_lpDispatch;
    m_lpDispatch = nullptr;
    return dispatch;
}

void DispatchDriver::ReleaseDispatch() {
    IDispatch* dispatch = m_lpDispatch;
    m_lpDispatch = nullptr;
    if (dispatch && m_bAutoRelease) dispatch->Release();
    m_bAutoRelease = true;
}

VARIANT DispatchDriver::Invoke(DISPID dispid, std::uint16_t flags, const std::vector<VARIANT>& args) {
    if (!m_lpDispatch)
        throw DispatchException(E_POINTER, "no object attached to call member " + std::to_string(dispid));

    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params;
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = unsigned(reversed.size());
    DISPID namedPut = DISPID_PROPERTYPUT;
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &namedPut;
        params.cNamedArgs = 1;
    }

    VARIANT result;
    EXCEPINFO excep;
    unsigned int argErr = 0;
    HRESULT hr = m_lpDispatch->Invoke(dispid, IID_NULL, 0, flags, &params, &result, &excep, &argErr);
    if (FAILED(hr)) ThrowFailure(dispid, hr, excep);
    return result;
}

IDispatch* DispatchDriver::GetDispatchProperty(DISPID dispid) {
    VARIANT result = Invoke(dispid, DISPATCH_PROPERTYGET);
    return TakeObject(dispid, result);
}

std::int32_t DispatchDriver::GetLongProperty(DISPID dispid) {
    return ToLong(dispid, Invoke(dispid, DISPATCH_PROPERTYGET));
}

float DispatchDriver::GetFloatProperty(DISPID dispid) {
    VARIANT result = Invoke(dispid, DISPATCH_PROPERTYGET);
    const VARIANT* v = &result;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    if (v->vt == VT_R4) return v->fltVal;
    return float(ToLong(dispid, *v));
}

std::string DispatchDriver::GetStringProperty(DISPID dispid) {
    VARIANT result = Invoke(dispid, DISPATCH_PROPERTYGET);
    const VARIANT* v = &result;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    if (v->vt != VT_BSTR)
        throw DispatchException(DISP_E_TYPEMISMATCH, "member " + std::to_string(dispid) + " did not return a text");
    return v->bstrVal;
}

void DispatchDriver::SetLongProperty(DISPID dispid, std::int32_t value) {
    Invoke(dispid, DISPATCH_PROPERTYPUT, {VARIANT::Int(value)});
}

void DispatchDriver::SetFloatProperty(DISPID dispid, float value) {
    Invoke(dispid, DISPATCH_PROPERTYPUT, {VARIANT::Float(value)});
}

IDispatch* DispatchDriver::InvokeForDispatch(DISPID dispid, const std::vector<VARIANT>& args) {
    VARIANT result = Invoke(dispid, DISPATCH_METHOD, args);
    return TakeObject(dispid, result);
}

void DispatchDriver::InvokeMethod(DISPID dispid, const std::vector<VARIANT>& args) {
    Invoke(dispid, DISPATCH_METHOD, args);
}

}   // namespace platform::com
