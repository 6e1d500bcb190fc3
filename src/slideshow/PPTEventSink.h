#pragma once
// Receives the slide show engine's application events through its connection point.
// Only SlideShowEnd acts: it marks the show ended, stops the recorder and posts
// UWM_SLIDESHOWEND to the container.
// Thread-safety: called on the main thread only (the engine delivers its events there).

#include "platform/com/Com.h"
#include "platform/window/WindowHandle.h"

// The engine's application events interface.
extern const platform::com::IID DIID_EApplication;   // {914934C2-5A91-11CF-8700-00AA0060263B}

class PPTEventSink final : public platform::com::IDispatch {
public:
    explicit PPTEventSink(platform::HWND notifyWnd);

    platform::com::HRESULT QueryInterface(const platform::com::IID& riid, void** object) override;
    platform::com::ULONG AddRef() override;
    platform::com::ULONG Release() override;
    platform::com::HRESULT GetTypeInfoCount(unsigned int* count) override;
    platform::com::HRESULT GetTypeInfo(unsigned int index, platform::com::LCID lcid, void** typeInfo) override;
    platform::com::HRESULT GetIDsOfNames(const platform::com::IID& riid, const char** names, unsigned int count,
                                         platform::com::LCID lcid, platform::com::DISPID* ids) override;
    platform::com::HRESULT Invoke(platform::com::DISPID member, const platform::com::IID& riid,
                                  platform::com::LCID lcid, std::uint16_t flags, platform::com::DISPPARAMS* params,
                                  platform::com::VARIANT* result, platform::com::EXCEPINFO* excepInfo,
                                  unsigned int* argErr) override;

    platform::com::HRESULT SlideShowEnd(platform::com::IDispatch* presentation);

    std::int32_t m_cRef = 1;
    std::uint32_t m_dwCookie = 0;
    platform::HWND m_hNotifyWnd = 0;

private:
    ~PPTEventSink() = default;
};
