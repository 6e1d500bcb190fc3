#pragma once
// Presentations, Presentation, Slides, Slide and SlideShowTransition: the document side of the
// object model, served from a loaded Deck. Slide indices are 1-based here, 0-based in the Deck.
// Thread-safety: as AutomationObject.

#include "platform/office/automation/AutomationCore.h"
#include "platform/office/automation/AutomationObject.h"

namespace platform::office {

class PresentationsObject : public AutomationObject {
public:
    using AutomationObject::AutomationObject;

protected:
    const char* ObjectName() const override { return "Presentations"; }
    const MemberNames& Members() const override;
    bool Dispatch(com::DISPID member, Call& call) override;
};

class PresentationObject : public AutomationObject {
public:
    PresentationObject(std::shared_ptr<AutomationCore> core, std::shared_ptr<PresentationEntry> entry)
        : AutomationObject(std::move(core)), m_entry(std::move(entry)) {}

protected:
    const char* ObjectName() const override { return "Presentation"; }
    const MemberNames& Members() const override;
    bool Dispatch(com::DISPID member, Call& call) override;

private:
    std::shared_ptr<PresentationEntry> m_entry;
};

class SlidesObject : public AutomationObject {
public:
    SlidesObject(std::shared_ptr<AutomationCore> core, std::shared_ptr<PresentationEntry> entry)
        : AutomationObject(std::move(core)), m_entry(std::move(entry)) {}

protected:
    const char* ObjectName() const override { return "Slides"; }
    const MemberNames& Members() const override;
    bool Dispatch(com::DISPID member, Call& call) override;

private:
    std::shared_ptr<PresentationEntry> m_entry;
};

class SlideObject : public AutomationObject {
public:
    SlideObject(std::shared_ptr<AutomationCore> core, std::shared_ptr<PresentationEntry> entry, int index)
        : AutomationObject(std::move(core)), m_entry(std::move(entry)), m_index(index) {}

protected:
    const char* ObjectName() const override { return "Slide"; }
    const MemberNames& Members() const override;
    bool Dispatch(com::DISPID member, Call& call) override;

private:
    std::shared_ptr<PresentationEntry> m_entry;
    int m_index;   // 0-based
};

class SlideShowTransitionObject : public AutomationObject {
public:
    SlideShowTransitionObject(std::shared_ptr<AutomationCore> core, std::shared_ptr<PresentationEntry> entry, int index)
        : AutomationObject(std::move(core)), m_entry(std::move(entry)), m_index(index) {}

protected:
    const char* ObjectName() const override { return "SlideShowTransition"; }
    const MemberNames& Members() const override;
    bool Dispatch(com::DISPID member, Call& call) override;

private:
    std::shared_ptr<PresentationEntry> m_entry;
    int m_index;   // 0-based
};

}   // namespace platform::office
