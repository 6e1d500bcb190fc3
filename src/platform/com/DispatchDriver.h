#pragma once
// A dispatch reference: holds one IDispatch and calls its members by id. Releases the interface
// when released or destroyed. A failed call throws DispatchException with the engine's result
// and text, so that a caller can catch the failure of a whole sequence of calls at once.
// Thread-safety: as the object it holds.

#include "platform/com/Com.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace platform::com {

class DispatchException : public std::runtime_error {
public:
    DispatchException(HRESULT hr, const std::string& description) : std::runtime_error(description), m_hr(hr) {}
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

class DispatchDriver {
public:
    DispatchDriver() = default;
    explicit DispatchDriver(IDispatch* dispatch, bool addRef = false);
    DispatchDriver(const DispatchDriver& other);
    DispatchDriver& operator=(const DispatchDriver& other);
    ~DispatchDriver();

    // Creates the object registered under a programmatic identifier. False on failure.
    bool CreateDispatch(std::string_view progId);
    void AttachDispatch(IDispatch* dispatch, bool autoRelease = true);
    IDispatch* DetachDispatch();
    void ReleaseDispatch();

    IDispatch* m_lpDispatch = nullptr;

    // Calls member dispid with flags (DISPATCH_METHOD, _PROPERTYGET, _PROPERTYPUT) and the given
    // arguments in order (first argument first). Returns the result variant. Throws on failure.
    VARIANT Invoke(DISPID dispid, std::uint16_t flags, const std::vector<VARIANT>& args = {});

    // Convenience forms used by the object wrappers.
    IDispatch* GetDispatchProperty(DISPID dispid);   // new reference, or null
    std::int32_t GetLongProperty(DISPID dispid);
    float GetFloatProperty(DISPID dispid);
    std::string GetStringProperty(DISPID dispid);
    void SetLongProperty(DISPID dispid, std::int32_t value);
    void SetFloatProperty(DISPID dispid, float value);
    IDispatch* InvokeForDispatch(DISPID dispid, const std::vector<VARIANT>& args = {});   // method
    void InvokeMethod(DISPID dispid, const std::vector<VARIANT>& args = {});

private:
    bool m_bAutoRelease = true;
};

}   // namespace platform::com
