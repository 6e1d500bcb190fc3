#pragma once
// SlideShowSettings, SlideShowWindow and SlideShowView: the show side of the object model.
// Once a show has ended, the view's commands do nothing and its position stays at the slide
// count + 1 (there is nothing left to pause or advance); once the office has gone, they fail.
// Thread-safety: as AutomationObject.

#include "platform/office/automation/AutomationCore.h"
#include "platform/office/automation/AutomationObject.h"

namespace platform::office {

class SlideShow;

class SlideShowSettingsObject : public AutomationObject {
public:
    SlideShowSettingsObject(std::shared_ptr<AutomationCore> core, std::shared_ptr<PresentationEntry> entry)
        : AutomationObject(std::move(core)), m_entry(std::move(entry)) {}

protected:
    const char* ObjectName() const override { return "SlideShowSettings"; }
    const MemberNames& Members() const override;
    bool Dispatch(com::DISPID member, Call& call) override;

private:
    std::shared_ptr<PresentationEntry> m_entry;
};

class SlideShowWindowObject : public AutomationObject {
public:
    SlideShowWindowObject(std::shared_ptr<AutomationCore> core, std::shared_ptr<PresentationEntry> entry,
                          std::shared_ptr<SlideShow> show)
        : AutomationObject(std::move(core)), m_entry(std::move(entry)), m_show(std::move(show)) {}

protected:
    const char* ObjectName() const override { return "SlideShowWindow"; }
    const MemberNames& Members() const override;
    bool Dispatch(com::DISPID member, Call& call) override;

private:
    std::shared_ptr<PresentationEntry> m_entry;
    std::shared_ptr<SlideShow> m_show;
};

class SlideShowViewObject : public AutomationObject {
public:
    SlideShowViewObject(std::shared_ptr<AutomationCore> core, std::shared_ptr<PresentationEntry> entry,
                        std::shared_ptr<SlideShow> show)
        : AutomationObject(std::move(core)), m_entry(std::move(entry)), m_show(std::move(show)) {}

protected:
    const char* ObjectName() const override { return "SlideShowView"; }
    const MemberNames& Members() const override;
    bool Dispatch(com::DISPID member, Call& call) override;

private:
    // False (after checking that the office still answers) when the show is over.
    bool ShowRuns() const;
    std::shared_ptr<PresentationEntry> m_entry;
    std::shared_ptr<SlideShow> m_show;
};

}   // namespace platform::office
