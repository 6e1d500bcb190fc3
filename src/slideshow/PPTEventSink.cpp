#include "slideshow/PPTEventSink.h"

#include "common/RecordingState.h"
#include "common/RegisteredMessages.h"
#include "platform/debug/DebugOutput.h"
#include "platform/office/automation/MemberIds.h"
#include "platform/window/Messages.h"
#include "recorder/Recorder.h"

using namespace platform::com;

const IID DIID_EApplication = {0x914934C2, 0x5A91, 0x11CF, {0x87, 0x00, 0x00, 0xAA, 0x00, 0x60, 0x26, 0x3B}};

namespace {

constexpr DISPID kFirstEvent = 2001;
constexpr DISPID kLastEvent = 2015;

// The events with two arguments; every other one of the range carries one.
bool HasTwoArguments(DISPID member) { return member == 2002 || member == 2003 || member == 2009 || member == 2010; }

}   // namespace

PPTEventSink::PPTEventSink(platform::HWND notifyWnd) : m_hNotifyWnd(notifyWnd) {}

HRESULT PPTEventSink::QueryInterface(const IID& riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == DIID_EApplication || riid == IID_IDispatch) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG PPTEventSink::AddRef() { return ULONG(++m_cRef); }

ULONG PPTEventSink::Release() {
    std::int32_t left = --m_cRef;
    if (left == 0) delete this;
    return ULONG(left);
}

HRESULT PPTEventSink::GetTypeInfoCount(unsigned int*) { return E_NOTIMPL; }

HRESULT PPTEventSink::GetTypeInfo(unsigned int, LCID, void**) { return E_NOTIMPL; }

HRESULT PPTEventSink::GetIDsOfNames(const IID&, const char**, unsigned int, LCID, DISPID*) { return E_FAIL; }

HRESULT PPTEventSink::Invoke(DISPID member, const IID& riid, LCID, std::uint16_t, DISPPARAMS* params, VARIANT*,
                             EXCEPINFO*, unsigned int*) {
    if (riid != IID_NULL) return E_INVALIDARG;
    if (member < kFirstEvent || member > kLastEvent) return DISP_E_MEMBERNOTFOUND;
    unsigned int expected = HasTwoArguments(member) ? 2 : 1;
    unsigned int count = params ? params->cArgs : 0;
    if (count != expected || !params->rgvarg) return E_INVALIDARG;
    if (member == platform::office::dispid::Event_SlideShowEnd) {
        const VARIANT* argument = &params->rgvarg[0];
        if ((argument->vt & VT_BYREF) && argument->pvarVal) argument = argument->pvarVal;
        IDispatch* presentation = argument->vt == VT_DISPATCH ? argument->pdispVal : nullptr;
        SlideShowEnd(presentation);
    }
    return S_OK;
}

HRESULT PPTEventSink::SlideShowEnd(IDispatch*) {
    if (m_hNotifyWnd == 0) return S_OK;
    g_recording.g_bSlideShowEnded = true;
    if (CRecorder* recorder = CRecorder::GetInstance()) recorder->StopRecording();
    platform::PostMessage(m_hNotifyWnd, UWM_SLIDESHOWEND, 0, 0);
    return S_OK;
}
