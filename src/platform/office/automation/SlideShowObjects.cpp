#include "platform/office/automation/SlideShowObjects.h"

#include "platform/office/OfficeError.h"
#include "platform/office/automation/MemberIds.h"
#include "platform/office/engine/Deck.h"
#include "platform/office/engine/OfficeSession.h"
#include "platform/office/engine/SlideShow.h"

namespace platform::office {

using namespace platform::com;

// ---- SlideShowSettings ----

const AutomationObject::MemberNames& SlideShowSettingsObject::Members() const {
    static const MemberNames names = {{"AdvanceMode", dispid::SlideShowSettings_AdvanceMode},
                                      {"Run", dispid::SlideShowSettings_Run},
                                      {"ShowType", dispid::SlideShowSettings_ShowType},
                                      {"RangeType", dispid::SlideShowSettings_RangeType}};
    return names;
}

bool SlideShowSettingsObject::Dispatch(DISPID member, Call& call) {
    PresentationEntry& entry = *m_entry;
    auto property = [&call](std::int32_t& value, std::int32_t min, std::int32_t max, const char* what) {
        if (call.IsPut()) {
            call.ExpectArguments(1, 1);
            std::int32_t v = call.Int(0);
            if (v < min || v > max)
                throw OfficeError(std::string("unsupported ") + what + " " + std::to_string(v), E_INVALIDARG);
            value = v;
            return true;
        }
        if (call.IsGet()) {
            call.ReturnInt(value);
            return true;
        }
        return false;
    };
    switch (member) {
    case dispid::SlideShowSettings_AdvanceMode:
        // Manual advance or the slides' own timings (rehearsing new timings needs a person).
        return property(entry.advanceMode, constants::ppSlideShowManualAdvance, constants::ppSlideShowUseSlideTimings,
                        "advance mode");
    case dispid::SlideShowSettings_ShowType:
        // Every show type plays windowed in the slide show window, where the container takes it in.
        return property(entry.showType, constants::ppShowTypeSpeaker, constants::ppShowTypeKiosk, "show type");
    case dispid::SlideShowSettings_RangeType:
        return property(entry.rangeType, constants::ppShowAll, constants::ppShowAll, "range type");
    case dispid::SlideShowSettings_Run: {
        if (!call.IsMethod()) return false;
        Deck& deck = *entry.deck;
        deck.CheckOpen();
        bool running = deck.Show() && !deck.Show()->HasEnded();
        // A running show is left as it is and handed out again.
        if (!running && entry.advanceMode == constants::ppSlideShowManualAdvance) deck.MakeManual();
        auto show = deck.Run(Core()->ShowEndNotifier(m_entry));
        call.ReturnObject(new SlideShowWindowObject(Core(), m_entry, show));
        return true;
    }
    default: return false;
    }
}

// ---- SlideShowWindow ----

const AutomationObject::MemberNames& SlideShowWindowObject::Members() const {
    static const MemberNames names = {{"View", dispid::SlideShowWindow_View},
                                      {"Activate", dispid::SlideShowWindow_Activate}};
    return names;
}

bool SlideShowWindowObject::Dispatch(DISPID member, Call& call) {
    switch (member) {
    case dispid::SlideShowWindow_View:
        if (!call.IsGet()) return false;
        call.ReturnObject(new SlideShowViewObject(Core(), m_entry, m_show));
        return true;
    case dispid::SlideShowWindow_Activate:
        if (!call.IsMethod()) return false;
        Core()->Session().CheckUsable();
        if (!m_show->HasEnded()) m_show->Activate();
        return true;
    default: return false;
    }
}

// ---- SlideShowView ----

const AutomationObject::MemberNames& SlideShowViewObject::Members() const {
    static const MemberNames names = {{"State", dispid::SlideShowView_State},
                                      {"Next", dispid::SlideShowView_Next},
                                      {"CurrentShowPosition", dispid::SlideShowView_CurrentShowPosition},
                                      {"NextEffect", dispid::SlideShowView_NextEffect},
                                      {"AnimationsOver", dispid::SlideShowView_AnimationsOver}};
    return names;
}

bool SlideShowViewObject::ShowRuns() const {
    Core()->Session().CheckUsable();
    return !m_show->HasEnded();
}

bool SlideShowViewObject::Dispatch(DISPID member, Call& call) {
    switch (member) {
    case dispid::SlideShowView_State:
        if (call.IsPut()) {
            call.ExpectArguments(1, 1);
            std::int32_t state = call.Int(0);
            if (state < constants::ppSlideShowRunning || state > constants::ppSlideShowDone)
                throw OfficeError("unsupported slide show state " + std::to_string(state), E_INVALIDARG);
            if (!ShowRuns()) return true;
            switch (state) {
            case constants::ppSlideShowRunning: m_show->Resume(); break;
            case constants::ppSlideShowPaused: m_show->Pause(); break;
            case constants::ppSlideShowBlackScreen: m_show->Blank(false); break;
            case constants::ppSlideShowWhiteScreen: m_show->Blank(true); break;
            case constants::ppSlideShowDone: m_show->End(); break;
            }
            return true;
        }
        if (call.IsGet()) {
            if (!ShowRuns()) call.ReturnInt(constants::ppSlideShowDone);
            else call.ReturnInt(m_show->IsPausedByUs() ? constants::ppSlideShowPaused : constants::ppSlideShowRunning);
            return true;
        }
        return false;
    case dispid::SlideShowView_Next:
        if (!call.IsMethod()) return false;
        if (ShowRuns()) m_show->Next();
        return true;
    case dispid::SlideShowView_NextEffect:
        if (!call.IsMethod()) return false;
        // msoFalse while the slide's transition runs: nothing was started, ask again later.
        call.ReturnInt(!ShowRuns() || m_show->NextEffect() ? constants::msoTrue : constants::msoFalse);
        return true;
    case dispid::SlideShowView_AnimationsOver:
        if (!call.IsGet()) return false;
        call.ReturnInt(ShowRuns() && m_show->AnimationsOver() ? constants::msoTrue : constants::msoFalse);
        return true;
    case dispid::SlideShowView_CurrentShowPosition:
        if (!call.IsGet()) return false;
        Core()->Session().CheckUsable();
        // Asked on every pass of the capture loop: answered from what the show has told.
        call.ReturnInt(m_show->KnownPosition());
        return true;
    default: return false;
    }
}

}   // namespace platform::office
