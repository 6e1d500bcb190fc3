#include "platform/office/automation/ApplicationObject.h"

#include "platform/office/OfficeAutomationServer.h"
#include "platform/office/automation/MemberIds.h"
#include "platform/office/automation/PresentationObjects.h"
#include "platform/office/engine/OfficeSession.h"

#include <thread>

namespace platform::office {

using namespace platform::com;

HRESULT ApplicationObject::QueryInterface(const IID& riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IConnectionPointContainer) {
        *object = static_cast<IConnectionPointContainer*>(this);
        AddRef();
        return S_OK;
    }
    return AutomationObject::QueryInterface(riid, object);
}

HRESULT ApplicationObject::FindConnectionPoint(const IID& riid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    try {
        Core()->CheckThread();
    } catch (...) {
        return RPC_E_WRONG_THREAD;
    }
    if (riid != DIID_ApplicationEvents) return CONNECT_E_NOCONNECTION;
    *point = new ApplicationEventsConnectionPoint(Core());
    return S_OK;
}

const AutomationObject::MemberNames& ApplicationObject::Members() const {
    static const MemberNames names = {{"Presentations", dispid::Application_Presentations},
                                      {"Quit", dispid::Application_Quit},
                                      {"WindowState", dispid::Application_WindowState},
                                      {"Visible", dispid::Application_Visible}};
    return names;
}

bool ApplicationObject::Dispatch(DISPID member, Call& call) {
    AutomationCore& core = *Core();
    switch (member) {
    case dispid::Application_Presentations:
        if (!call.IsGet()) return false;
        core.Session().CheckUsable();
        call.ReturnObject(new PresentationsObject(Core()));
        return true;
    case dispid::Application_Quit:
        if (!call.IsMethod()) return false;
        core.Session().Quit();   // closes every presentation; never fails
        return true;
    case dispid::Application_WindowState:
    case dispid::Application_Visible: {
        // Our office has no application window of its own: the values are kept, nothing shows.
        std::int32_t& value = member == dispid::Application_Visible ? core.m_visible : core.m_windowState;
        if (call.IsPut()) {
            call.ExpectArguments(1, 1);
            core.Session().CheckUsable();
            value = call.Int(0);
        } else if (call.IsGet()) {
            call.ReturnInt(value);
        } else {
            return false;
        }
        return true;
    }
    default: return false;
    }
}

HRESULT ApplicationEventsConnectionPoint::QueryInterface(const IID& riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ApplicationEventsConnectionPoint::Release() {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT ApplicationEventsConnectionPoint::Advise(IUnknown* sink, std::uint32_t* cookie) {
    try {
        m_core->CheckThread();
    } catch (...) {
        return RPC_E_WRONG_THREAD;
    }
    return m_core->Advise(sink, cookie);
}

HRESULT ApplicationEventsConnectionPoint::Unadvise(std::uint32_t cookie) {
    try {
        m_core->CheckThread();
    } catch (...) {
        return RPC_E_WRONG_THREAD;
    }
    return m_core->Unadvise(cookie);
}

}   // namespace platform::office
