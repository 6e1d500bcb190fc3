#include "platform/com/Com.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

namespace platform::com {

const IID IID_NULL = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// ---- VARIANT ----

VARIANT::VARIANT(const VARIANT& other)
    : vt(other.vt),
      lVal(other.lVal),
      fltVal(other.fltVal),
      boolVal(other.boolVal),
      bstrVal(other.bstrVal),
      pdispVal(other.pdispVal),
      pvarVal(other.pvarVal) {
    if (vt == VT_DISPATCH && pdispVal) pdispVal->AddRef();
}

VARIANT& VARIANT::operator=(const VARIANT& other) {
    if (this == &other) return *this;
    // Take the new reference before dropping the old one: both may name the same object.
    if (other.vt == VT_DISPATCH && other.pdispVal) other.pdispVal->AddRef();
    Clear();
    vt = other.vt;
    lVal = other.lVal;
    fltVal = other.fltVal;
    boolVal = other.boolVal;
    bstrVal = other.bstrVal;
    pdispVal = other.pdispVal;
    pvarVal = other.pvarVal;
    return *this;
}

VARIANT::~VARIANT() { Clear(); }

void VARIANT::Clear() {
    IDispatch* held = (vt == VT_DISPATCH) ? pdispVal : nullptr;
    vt = VT_EMPTY;
    lVal = 0;
    fltVal = 0.0f;
    boolVal = false;
    bstrVal.clear();
    pdispVal = nullptr;
    pvarVal = nullptr;
    if (held) held->Release();
}

VARIANT VARIANT::Int(std::int32_t v) {
    VARIANT r;
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}

VARIANT VARIANT::Float(float v) {
    VARIANT r;
    r.vt = VT_R4;
    r.fltVal = v;
    return r;
}

VARIANT VARIANT::String(std::string_view v) {
    VARIANT r;
    r.vt = VT_BSTR;
    r.bstrVal = std::string(v);
    return r;
}

VARIANT VARIANT::Object(IDispatch* v) {
    VARIANT r;
    r.vt = VT_DISPATCH;
    r.pdispVal = v;
    if (v) v->AddRef();
    return r;
}

VARIANT VARIANT::ByRef(VARIANT* target) {
    VARIANT r;
    r.vt = VT_BYREF | VT_VARIANT;
    r.pvarVal = target;
    return r;
}

// ---- apartments ----

namespace {
thread_local int t_apartmentCount = 0;
}   // namespace

HRESULT CoInitialize() { return t_apartmentCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    if (t_apartmentCount > 0) --t_apartmentCount;
}

bool CoIsInitialized() { return t_apartmentCount > 0; }

// ---- class registration ----

namespace {

struct ClassTable {
    std::mutex mutex;
    std::map<std::string, CLSID> progIds;            // key: lower-case ProgID
    std::map<std::string, ClassFactory> factories;   // key: GuidToString(clsid)
};

ClassTable& Classes() {
    static ClassTable table;
    return table;
}

std::string Lower(std::string_view text) {
    std::string r(text);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return r;
}

}   // namespace

void RegisterClassObject(std::string_view progId, const CLSID& clsid, ClassFactory factory) {
    ClassTable& table = Classes();
    std::lock_guard lock(table.mutex);
    table.progIds[Lower(progId)] = clsid;
    table.factories[GuidToString(clsid)] = std::move(factory);
}

HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) {
    if (!clsid) return E_POINTER;
    ClassTable& table = Classes();
    std::lock_guard lock(table.mutex);
    auto it = table.progIds.find(Lower(progId));
    if (it == table.progIds.end()) return CO_E_CLASSSTRING;
    *clsid = it->second;
    return S_OK;
}

HRESULT CoCreateInstance(const CLSID& clsid, IDispatch** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
    ClassFactory factory;
    {
        ClassTable& table = Classes();
        std::lock_guard lock(table.mutex);
        auto it = table.factories.find(GuidToString(clsid));
        if (it == table.factories.end()) return REGDB_E_CLASSNOTREG;
        factory = it->second;   // called outside the lock: a factory may take long (it starts a server)
    }
    try {
        HRESULT hr = factory(object);
        if (SUCCEEDED(hr) && !*object) return E_UNEXPECTED;
        return hr;
    } catch (...) {
        if (*object) (*object)->Release();
        *object = nullptr;
        return E_FAIL;
    }
}

std::string GuidToString(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.data1),
                  unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                  g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

}   // namespace platform::com
