#include "platform/office/automation/PresentationObjects.h"

#include "platform/office/OfficeError.h"
#include "platform/office/automation/MemberIds.h"
#include "platform/office/automation/SlideShowObjects.h"
#include "platform/office/engine/Deck.h"
#include "platform/office/engine/OfficeSession.h"

namespace platform::office {

using namespace platform::com;

// ---- Presentations ----

const AutomationObject::MemberNames& PresentationsObject::Members() const {
    static const MemberNames names = {{"Open", dispid::Presentations_Open}};
    return names;
}

bool PresentationsObject::Dispatch(DISPID member, Call& call) {
    if (member != dispid::Presentations_Open || !call.IsMethod()) return false;
    // Open(FileName, ReadOnly, Untitled, WithWindow): the deck is always opened read-only, in a
    // frame of its own that shows nothing until its show runs.
    call.ExpectArguments(1, 4);
    std::string path = call.String(0);
    call.IntOr(1, constants::msoFalse);
    call.IntOr(2, constants::msoFalse);
    call.IntOr(3, constants::msoTrue);
    Core()->Session().CheckUsable();
    auto entry = std::make_shared<PresentationEntry>();
    entry->deck = Core()->Session().Open(path);
    call.ReturnObject(new PresentationObject(Core(), entry));
    return true;
}

// ---- Presentation ----

const AutomationObject::MemberNames& PresentationObject::Members() const {
    static const MemberNames names = {{"Slides", dispid::Presentation_Slides},
                                      {"SlideShowSettings", dispid::Presentation_SlideShowSettings},
                                      {"Close", dispid::Presentation_Close}};
    return names;
}

bool PresentationObject::Dispatch(DISPID member, Call& call) {
    switch (member) {
    case dispid::Presentation_Slides:
        if (!call.IsGet()) return false;
        m_entry->deck->CheckOpen();
        call.ReturnObject(new SlidesObject(Core(), m_entry));
        return true;
    case dispid::Presentation_SlideShowSettings:
        if (!call.IsGet()) return false;
        m_entry->deck->CheckOpen();
        call.ReturnObject(new SlideShowSettingsObject(Core(), m_entry));
        return true;
    case dispid::Presentation_Close:
        if (!call.IsMethod()) return false;
        m_entry->deck->Close();   // also ends its show; never fails
        return true;
    default: return false;
    }
}

// ---- Slides ----

const AutomationObject::MemberNames& SlidesObject::Members() const {
    static const MemberNames names = {{"Count", dispid::Slides_Count}, {"Item", dispid::Slides_Item}};
    return names;
}

bool SlidesObject::Dispatch(DISPID member, Call& call) {
    switch (member) {
    case dispid::Slides_Count:
        if (!call.IsGet()) return false;
        call.ReturnInt(m_entry->deck->SlideCount());
        return true;
    case dispid::Slides_Item: {
        if (!call.IsMethod() && !call.IsGet()) return false;
        call.ExpectArguments(1, 1);
        std::int32_t index = call.Int(0);
        if (index < 1 || index > m_entry->deck->SlideCount())
            throw OfficeError("slide " + std::to_string(index) + " does not exist", E_INVALIDARG);
        call.ReturnObject(new SlideObject(Core(), m_entry, index - 1));
        return true;
    }
    default: return false;
    }
}

// ---- Slide ----

const AutomationObject::MemberNames& SlideObject::Members() const {
    static const MemberNames names = {{"SlideShowTransition", dispid::Slide_SlideShowTransition},
                                      {"NotesText", dispid::Slide_NotesText},
                                      {"OpeningSeconds", dispid::Slide_OpeningSeconds},
                                      {"ClickStepCount", dispid::Slide_ClickStepCount},
                                      {"ClickStepSeconds", dispid::Slide_ClickStepSeconds},
                                      {"ClickStepStoredDelay", dispid::Slide_ClickStepStoredDelay},
                                      {"TriggerEffectCount", dispid::Slide_TriggerEffectCount},
                                      {"ClickActionCount", dispid::Slide_ClickActionCount},
                                      {"MediaFiles", dispid::Slide_MediaFiles},
                                      {"MovesByItself", dispid::Slide_MovesByItself}};
    return names;
}

bool SlideObject::Dispatch(DISPID member, Call& call) {
    if (!call.IsGet()) return false;
    // The 1-based step a member is asked about.
    auto step = [&call](const ClickSteps& steps) {
        call.ExpectArguments(1, 1);
        const std::int32_t index = call.Int(0);
        if (index < 1 || std::size_t(index) > steps.effectSeconds.size())
            throw OfficeError("click step " + std::to_string(index) + " does not exist", E_INVALIDARG);
        return std::size_t(index - 1);
    };
    switch (member) {
    case dispid::Slide_SlideShowTransition:
        m_entry->deck->CheckOpen();
        call.ReturnObject(new SlideShowTransitionObject(Core(), m_entry, m_index));
        return true;
    case dispid::Slide_NotesText: call.ReturnString(m_entry->deck->NotesText(m_index)); return true;
    case dispid::Slide_OpeningSeconds: {
        const ClickSteps steps = m_entry->deck->ClickStepsOf(m_index);
        call.ReturnFloat(float(steps.transitionSeconds + steps.leadingSeconds));
        return true;
    }
    case dispid::Slide_ClickStepCount:
        call.ReturnInt(std::int32_t(m_entry->deck->ClickStepsOf(m_index).effectSeconds.size()));
        return true;
    case dispid::Slide_ClickStepSeconds: {
        const ClickSteps steps = m_entry->deck->ClickStepsOf(m_index);
        call.ReturnFloat(float(steps.effectSeconds[step(steps)]));
        return true;
    }
    case dispid::Slide_ClickStepStoredDelay: {
        const ClickSteps steps = m_entry->deck->ClickStepsOf(m_index);
        call.ReturnFloat(float(steps.storedDelays[step(steps)]));
        return true;
    }
    case dispid::Slide_TriggerEffectCount:
        call.ReturnInt(m_entry->deck->ClickStepsOf(m_index).triggerEffects);
        return true;
    case dispid::Slide_ClickActionCount: call.ReturnInt(m_entry->deck->ClickStepsOf(m_index).clickActions); return true;
    case dispid::Slide_MediaFiles: {
        std::string lines;
        for (const Deck::MediaFile& file : m_entry->deck->MediaFiles(m_index))
            if (file.path.find('\n') == std::string::npos)
                lines += (file.loops ? "1 " : "0 ") + std::to_string(file.clickStep) + " " + file.path + "\n";
        call.ReturnString(lines);
        return true;
    }
    case dispid::Slide_MovesByItself:
        call.ReturnInt(m_entry->deck->MovesByItself(m_index) ? constants::msoTrue : constants::msoFalse);
        return true;
    default: return false;
    }
}

// ---- SlideShowTransition ----

const AutomationObject::MemberNames& SlideShowTransitionObject::Members() const {
    static const MemberNames names = {{"AdvanceOnTime", dispid::SlideShowTransition_AdvanceOnTime},
                                      {"AdvanceTime", dispid::SlideShowTransition_AdvanceTime}};
    return names;
}

bool SlideShowTransitionObject::Dispatch(DISPID member, Call& call) {
    Deck& deck = *m_entry->deck;
    switch (member) {
    case dispid::SlideShowTransition_AdvanceOnTime:
        if (call.IsPut()) {
            // Any true value (msoTrue -1, msoCTrue 1) turns the page's automatic change on.
            deck.SetAdvanceOnTime(m_index, call.Int(0) != constants::msoFalse);
        } else if (call.IsGet()) {
            call.ReturnInt(deck.AdvanceOnTime(m_index) ? constants::msoTrue : constants::msoFalse);
        } else {
            return false;
        }
        return true;
    case dispid::SlideShowTransition_AdvanceTime:
        if (call.IsPut()) {
            deck.SetAdvanceTime(m_index, call.Float(0));
        } else if (call.IsGet()) {
            call.ReturnFloat(float(deck.AdvanceTime(m_index)));
        } else {
            return false;
        }
        return true;
    default: return false;
    }
}

}   // namespace platform::office
