#pragma once
// A small object model for late-bound automation: reference-counted interfaces, interface ids,
// variants, dispatch by member id, connection points for events, and a class factory keyed by
// programmatic identifier. Enough for driving the slide show engine the way an automation
// client drives an office application; nothing here talks to a system service.
//
// Thread-safety: objects are used on the thread that created them (an apartment of one thread),
// unless an object says otherwise.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::com {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using ULONG = std::uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
constexpr HRESULT E_POINTER = HRESULT(0x80004003);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = HRESULT(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005);
constexpr HRESULT DISP_E_EXCEPTION = HRESULT(0x80020009);
constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000E);
constexpr HRESULT CONNECT_E_NOCONNECTION = HRESULT(0x80040200);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = HRESULT(0x80040202);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = HRESULT(0x800401F3);
constexpr HRESULT RPC_E_DISCONNECTED = HRESULT(0x80010108);         // the server went away
constexpr HRESULT RPC_E_WRONG_THREAD = HRESULT(0x8001010E);         // called outside the object's apartment
constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0);        // CoInitialize has not run on this thread
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = HRESULT(0x80080005);   // the server did not start
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HRESULT(0x80020001);
constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
    bool operator==(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;

extern const IID IID_NULL;
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IDispatch;

enum VARTYPE : std::uint16_t {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_BYREF = 0x4000,
};

// A variant. Holds a reference on pdispVal while it holds an object (VT_DISPATCH);
// VT_BYREF | VT_VARIANT points at another variant it does not own.
struct VARIANT {
    std::uint16_t vt = VT_EMPTY;
    std::int32_t lVal = 0;
    float fltVal = 0.0f;
    bool boolVal = false;
    std::string bstrVal;   // UTF-8
    IDispatch* pdispVal = nullptr;
    VARIANT* pvarVal = nullptr;

    VARIANT() = default;
    VARIANT(const VARIANT& other);
    VARIANT& operator=(const VARIANT& other);
    ~VARIANT();
    void Clear();

    static VARIANT Int(std::int32_t v);
    static VARIANT Float(float v);
    static VARIANT String(std::string_view v);
    static VARIANT Object(IDispatch* v);   // AddRefs
    static VARIANT ByRef(VARIANT* target);
};

// Arguments in reverse order, as dispatch passes them (rgvarg[0] is the last argument).
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    unsigned int cArgs = 0;
    unsigned int cNamedArgs = 0;
};

constexpr std::uint16_t DISPATCH_METHOD = 1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
constexpr DISPID DISPID_PROPERTYPUT = -3;

struct EXCEPINFO {
    HRESULT scode = 0;
    std::string description;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(unsigned int* count) = 0;
    virtual HRESULT GetTypeInfo(unsigned int index, LCID lcid, void** typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(const IID& riid, const char** names, unsigned int count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, const IID& riid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, unsigned int* argErr) = 0;

protected:
    ~IDispatch() = default;
};

struct IConnectionPoint : IUnknown {
    virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// Apartment of the calling thread (counted: each successful CoInitialize needs a CoUninitialize).
HRESULT CoInitialize();   // S_OK the first time on a thread, S_FALSE when already initialised
void CoUninitialize();
bool CoIsInitialized();   // the calling thread has an apartment

// Class registration: a server registers the programmatic identifiers it serves with a factory
// that makes a new object (returned with one reference). CLSIDFromProgID resolves a registered id
// (compared without regard to case). Registration is process-wide and thread-safe.
using ClassFactory = std::function<HRESULT(IDispatch** object)>;
void RegisterClassObject(std::string_view progId, const CLSID& clsid, ClassFactory factory);
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);
HRESULT CoCreateInstance(const CLSID& clsid, IDispatch** object);   // needs CoInitialize on this thread

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", for diagnostics.
std::string GuidToString(const GUID& guid);

}   // namespace platform::com
