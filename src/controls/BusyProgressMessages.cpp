#include "controls/BusyProgressMessages.h"

#include "controls/BusyProgressCtrl.h"

namespace controls {

unsigned int AnimationStepMessage() {
    static const unsigned int message = platform::RegisterWindowMessage(
        "Velmora-BusyProgressCtrl-AnimationStep-{4C1D7E92-58A3-4F0B-9E27-B61A3D05C8F4}");
    return message;
}

BusyProgressMessageTarget::BusyProgressMessageTarget(CBusyProgressCtrl& bar) : MessageTarget(&bar), m_bar(bar) {}

bool BusyProgressMessageTarget::OnRegisteredMessage(unsigned int message, platform::WPARAM wParam,
                                                    platform::LPARAM lParam, platform::LRESULT& result) {
    return m_bar.OnBusyProgressMessage(message, wParam, lParam, result);
}

}   // namespace controls

using namespace controls;

bool CBusyProgressCtrl::OnBusyProgressMessage(unsigned int message, platform::WPARAM wParam, platform::LPARAM lParam,
                                              platform::LRESULT& result) {
    result = 0;
    switch (message) {
    case BPM_SETBLOCKCOUNT: SetBlockCount(IntParam(wParam)); return true;
    case BPM_SETPOSITION: SetPosition(IntParam(wParam)); return true;
    case BPM_SETBLOCKGAP: SetBlockGap(IntParam(wParam)); return true;
    case BPM_SETSTEPDELAY: SetStepDelay(IntParam(wParam)); return true;
    case BPM_SETPROGRESSRANGE: SetProgressRange(IntParam(wParam), IntParam(lParam)); return true;
    case BPM_SETDISPLAYMODE: SetDisplayMode(IntParam(wParam)); return true;
    case BPM_STARTANIMATION: StartAnimation(); return true;
    case BPM_STOPANIMATION: StopAnimation(); return true;
    case BPM_STEP: Step(); return true;
    case BPM_SETBUSYPATTERN: SetBusyPattern(IntParam(wParam)); return true;
    case BPM_SETFILLSTYLE: SetFillStyle(IntParam(wParam)); return true;
    case BPM_SETSTEPSPERBLOCK: SetStepsPerBlock(IntParam(wParam)); return true;
    case BPM_SETBACKGROUNDCOLOUR: SetBackgroundColour(ColourFromRef(static_cast<COLORREF>(wParam))); return true;
    case BPM_SETBLOCKFILLCOLOUR: SetBlockFillColour(ColourFromRef(static_cast<COLORREF>(wParam))); return true;
    case BPM_SETBLOCKEDGECOLOUR: SetBlockEdgeColour(ColourFromRef(static_cast<COLORREF>(wParam))); return true;
    case BPM_SETACTIVEFILLCOLOUR: SetActiveFillColour(ColourFromRef(static_cast<COLORREF>(wParam))); return true;
    case BPM_SETACTIVEEDGECOLOUR: SetActiveEdgeColour(ColourFromRef(static_cast<COLORREF>(wParam))); return true;
    case BPM_RECALCLAYOUT: RecalcLayout(); return true;
    case BPM_RESETPOSITION: ResetPosition(); return true;
    case BPM_FOLLOWSYSBACKGROUND: FollowSystemBackground(wParam != 0); return true;
    default: break;
    }
    if (message == AnimationStepMessage()) {
        OnAnimationStep(wParam);
        return true;
    }
    return false;
}
