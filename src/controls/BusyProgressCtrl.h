#pragma once
// CBusyProgressCtrl: a bar made of a row of rectangular blocks, used by the progress dialog.
//
// Busy mode (display mode 1) animates without knowing how far a job has got: one lit block
// wanders along the row (fill style 1), or the row fills step by step (fill style 2), moved by an
// animation worker thread of the bar's own at a fixed step delay (BusyAnimation.h). Progress mode
// (display mode 2) lights as many blocks as the position within the range calls for, the block
// at the boundary partly filled. The bar paints through an off-screen surface that is built once
// per size.
//
// Every operation is a method and also a window message (BusyProgressMessages.h) sent or posted
// to GetSafeHwnd() through the message layer; a message runs the method on the bar's thread.
//
// Thread-safety: every method runs on the bar's own (GUI) thread, unless it says otherwise.
// Other threads reach the bar through its messages. The owner stops the animation before it
// destroys the bar; the destructor stops it too, so no worker outlives the bar.

#include "controls/BusyBlockPainter.h"
#include "platform/window/WindowHandle.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>

namespace controls {
// Busy patterns.
inline constexpr int kBounce = 1;
inline constexpr int kForwardLoop = 2;
inline constexpr int kBackwardLoop = 4;

class CBusyAnimationWorker;
struct BusyAnimationState;
class BusyProgressMessageTarget;
}   // namespace controls

class CBusyProgressCtrl : public QWidget {
public:
    CBusyProgressCtrl(int nBlocks, int nPosition, QWidget* parent = nullptr);
    ~CBusyProgressCtrl() override;
    CBusyProgressCtrl(const CBusyProgressCtrl&) = delete;
    CBusyProgressCtrl& operator=(const CBusyProgressCtrl&) = delete;

    // Places the bar as a child of parent at rect (in the parent's coordinates) under the
    // control identifier nID, titled "BusyProgressCtrl", then runs RecalcLayout. Visible with its
    // parent.
    bool Create(const QRect& rect, QWidget* parent, int nID);
    int GetDlgCtrlID() const { return m_nID; }

    // The bar's window handle for its messages. Made on first use: the bar then gets a native
    // window of its own (as a child control of the window system has).
    platform::HWND GetSafeHwnd();

    // ---- the twenty operations (message WM_USER+n in brackets) --------------------------------
    void SetBlockCount(int nBlocks);                 // (+1) at least 1; RecalcLayout, repaint
    void SetPosition(int nPosition);                 // (+2) repaint
    void SetBlockGap(int nGap);                      // (+3) RecalcLayout, repaint
    void SetStepDelay(int nMilliseconds);            // (+4) a running worker takes it at its next sleep
    void SetProgressRange(int nLower, int nUpper);   // (+5)
    void SetDisplayMode(int nMode);                  // (+6) stops the animation; 1 busy, 2 progress
    void StartAnimation();                           // (+7) busy mode only
    void StopAnimation();                            // (+8)
    void Step();                                     // (+9) one step, repaint
    void SetBusyPattern(int nPattern);               // (+10) 1 bounce, 2 forward loop, 4 backward loop
    void SetFillStyle(int nStyle);                   // (+11) busy mode only: 1 single block, 2 filling row
    void SetStepsPerBlock(int nSteps);               // (+12)
    void SetBackgroundColour(const QColor& c);       // (+13) repaint
    void SetBlockFillColour(const QColor& c);        // (+14) repaint
    void SetBlockEdgeColour(const QColor& c);        // (+15) repaint
    void SetActiveFillColour(const QColor& c);       // (+16) repaint
    void SetActiveEdgeColour(const QColor& c);       // (+17) repaint
    void RecalcLayout();                             // (+18) block size from the area
    void ResetPosition();                            // (+19)
    void FollowSystemBackground(bool bFollow);       // (+20) repaint

    // The system's colours changed: a bar that follows the system background takes the new
    // button-face colour and repaints. Called from the palette-change events.
    void OnSysColorChange();

    // ---- reading the state ---------------------------------------------------------------------
    int GetBlockCount() const { return m_nBlockCount; }
    int GetStep() const { return m_nStep; }
    int GetPosition() const { return m_nPosition; }
    platform::RECT GetArea() const { return m_rcArea; }
    int GetBlockGap() const { return m_nBlockGap; }
    double GetBlockWidth() const { return m_dBlockWidth; }
    double GetBlockHeight() const { return m_dBlockHeight; }
    int GetStepDelay() const { return m_nStepDelay; }
    int GetDisplayMode() const { return m_nDisplayMode; }
    int GetRangeLower() const { return m_nRangeLower; }
    int GetRangeUpper() const { return m_nRangeUpper; }
    bool FollowsSystemBackground() const { return m_bFollowSystemBackground; }
    int GetBusyPattern() const { return m_nBusyPattern; }
    int GetFillStyle() const { return m_nFillStyle; }
    int GetStepsPerBlock() const { return m_nStepsPerBlock; }
    int GetTotalSteps() const { return m_nTotalSteps; }
    QColor GetBackgroundColour() const { return m_crBackground; }
    QColor GetBlockFillColour() const { return m_crBlockFill; }
    QColor GetBlockEdgeColour() const { return m_crBlockEdge; }
    QColor GetActiveFillColour() const { return m_crActiveFill; }
    QColor GetActiveEdgeColour() const { return m_crActiveEdge; }
    bool HasAnimationWorker() const { return m_pAnimationThread != nullptr; }
    bool IsRunning() const;   // the running flag; any thread
    bool HasOffscreenSurface() const { return !m_offscreen.isNull(); }
    // How often the off-screen surface has been built (once per size).
    int OffscreenBuilds() const { return m_nOffscreenBuilds; }

    // Runs a message of the bar; false for a message that is not one of the bar's.
    bool OnBusyProgressMessage(unsigned int message, platform::WPARAM wParam, platform::LPARAM lParam,
                               platform::LRESULT& result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool IsBusyMode() const { return (m_nDisplayMode & controls::kBusyMode) != 0; }
    void Repaint() { update(); }
    void DropOffscreenSurface();
    void OnAnimationStep(platform::WPARAM generation);
    void UpdateMessageTarget();
    int StopWaitMs() const;

    int m_nID = 0;
    int m_nBlockCount;   // at least 1
    int m_nStep = +1;
    int m_nPosition;
    platform::RECT m_rcArea{};   // empty until RecalcLayout or a resize
    int m_nBlockGap = 1;
    double m_dBlockHeight = 0;
    double m_dBlockWidth = 0;
    std::unique_ptr<controls::CBusyAnimationWorker> m_pAnimationThread;
    std::shared_ptr<controls::BusyAnimationState> m_animation;   // holds the running flag
    int m_nStepDelay = 100;
    int m_nDisplayMode = controls::kBusyMode;
    int m_nRangeLower = 0;
    int m_nRangeUpper = 100;
    bool m_bFollowSystemBackground = true;
    int m_nBusyPattern = 1;
    int m_nFillStyle = controls::kFillSingleBlock;
    int m_nStepsPerBlock = 5;
    int m_nTotalSteps;       // N x 5
    QColor m_crBackground;   // the system button-face colour
    QColor m_crBlockFill{160, 190, 220};
    QColor m_crBlockEdge{50, 90, 135};
    QColor m_crActiveFill{190, 220, 255};
    QColor m_crActiveEdge{50, 90, 135};
    QImage m_offscreen;   // none until the first paint; dropped on resize
    int m_nOffscreenBuilds = 0;
    bool m_bTakesMessages = false;   // GetSafeHwnd has been asked for
    std::unique_ptr<controls::BusyProgressMessageTarget> m_pMessageTarget;
};
