#include "platform/office/automation/AutomationCore.h"

#include "platform/debug/DebugOutput.h"
#include "platform/office/OfficeAutomationServer.h"
#include "platform/office/OfficeError.h"
#include "platform/office/automation/AutomationObject.h"
#include "platform/office/automation/MainThreadQueue.h"
#include "platform/office/automation/MemberIds.h"
#include "platform/office/automation/PresentationObjects.h"
#include "platform/office/engine/Deck.h"
#include "platform/office/engine/OfficeSession.h"
#include "platform/office/engine/SlideShow.h"

#include <vector>

namespace platform::office {

using namespace platform::com;

std::shared_ptr<AutomationCore> AutomationCore::Create(const OfficeOptions& options) {
    if (!MainThreadQueue::Available())
        throw OfficeError("the automation server needs a Qt application object for its events", E_UNEXPECTED);
    std::shared_ptr<AutomationCore> core(new AutomationCore());
    core->m_thread = std::this_thread::get_id();
    core->m_queue = std::make_shared<MainThreadQueue>();
    core->m_session = OfficeSession::Start(options);
    return core;
}

AutomationCore::~AutomationCore() {
    for (auto& [cookie, sink] : m_sinks) sink->Release();
    m_sinks.clear();
    if (m_session) m_session->Quit();   // joins the show watchers before the queue closes
    if (m_queue) m_queue->Close();
}

void AutomationCore::CheckThread() const {
    if (std::this_thread::get_id() != m_thread)
        throw AutomationError(RPC_E_WRONG_THREAD, "called outside the thread that created the application");
}

HRESULT AutomationCore::Advise(IUnknown* sink, std::uint32_t* cookie) {
    if (!sink || !cookie) return E_POINTER;
    IDispatch* dispatch = nullptr;
    if (FAILED(sink->QueryInterface(DIID_ApplicationEvents, reinterpret_cast<void**>(&dispatch))) || !dispatch) {
        dispatch = nullptr;
        if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
            return CONNECT_E_CANNOTCONNECT;
    }
    *cookie = m_nextCookie++;
    m_sinks[*cookie] = dispatch;
    return S_OK;
}

HRESULT AutomationCore::Unadvise(std::uint32_t cookie) {
    auto it = m_sinks.find(cookie);
    if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
    IDispatch* sink = it->second;
    m_sinks.erase(it);
    sink->Release();
    return S_OK;
}

std::function<void()> AutomationCore::ShowEndNotifier(const std::shared_ptr<PresentationEntry>& entry) {
    std::weak_ptr<AutomationCore> weakCore = weak_from_this();
    std::weak_ptr<PresentationEntry> weakEntry = entry;
    std::shared_ptr<MainThreadQueue> queue = m_queue;
    return [weakCore, weakEntry, queue] {
        queue->Post([weakCore, weakEntry] {
            if (auto core = weakCore.lock()) core->FireSlideShowEnd(weakEntry.lock());
        });
    };
}

void AutomationCore::FireSlideShowEnd(const std::shared_ptr<PresentationEntry>& entry) {
    OutputDebugString("office: SlideShowEnd\n");
    VARIANT presentation;
    presentation.vt = VT_DISPATCH;
    if (entry) presentation.pdispVal = new PresentationObject(shared_from_this(), entry);   // its one reference

    std::vector<IDispatch*> sinks;
    for (auto& [cookie, sink] : m_sinks) {
        sink->AddRef();
        sinks.push_back(sink);
    }
    for (IDispatch* sink : sinks) {
        DISPPARAMS params;
        params.rgvarg = &presentation;
        params.cArgs = 1;
        VARIANT result;
        EXCEPINFO excep;
        unsigned int argErr = 0;
        HRESULT hr = E_FAIL;
        try {
            hr = sink->Invoke(dispid::Event_SlideShowEnd, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &excep,
                              &argErr);
        } catch (...) {}
        if (FAILED(hr)) OutputDebugStringF("office: an event sink refused SlideShowEnd (0x%08X)\n", unsigned(hr));
        sink->Release();
    }
    if (entry && entry->deck)
        if (auto show = entry->deck->Show()) show->HideWindow();
}

}   // namespace platform::office
