#pragma once
// The Application object: the root of the object model and the container of the connection
// point for the application events (SlideShowEnd among them).
// Thread-safety: as AutomationObject.

#include "platform/office/automation/AutomationCore.h"
#include "platform/office/automation/AutomationObject.h"

namespace platform::office {

class ApplicationObject : public AutomationObject, public com::IConnectionPointContainer {
public:
    using AutomationObject::AutomationObject;

    com::HRESULT QueryInterface(const com::IID& riid, void** object) override;
    com::ULONG AddRef() override { return AutomationObject::AddRef(); }
    com::ULONG Release() override { return AutomationObject::Release(); }
    com::HRESULT FindConnectionPoint(const com::IID& riid, com::IConnectionPoint** point) override;

protected:
    const char* ObjectName() const override { return "Application"; }
    const MemberNames& Members() const override;
    bool Dispatch(com::DISPID member, Call& call) override;
};

// The connection point of the application events.
class ApplicationEventsConnectionPoint : public com::IConnectionPoint {
public:
    explicit ApplicationEventsConnectionPoint(std::shared_ptr<AutomationCore> core) : m_core(std::move(core)) {}
    virtual ~ApplicationEventsConnectionPoint() = default;

    com::HRESULT QueryInterface(const com::IID& riid, void** object) override;
    com::ULONG AddRef() override { return ++m_refs; }
    com::ULONG Release() override;
    com::HRESULT Advise(com::IUnknown* sink, std::uint32_t* cookie) override;
    com::HRESULT Unadvise(std::uint32_t cookie) override;

private:
    std::atomic<com::ULONG> m_refs{1};
    std::shared_ptr<AutomationCore> m_core;
};

}   // namespace platform::office
