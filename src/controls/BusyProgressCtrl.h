#pragma once
// Stand-in for the busy progress bar, with the interface the progress dialog uses: a row of
// blocks, busy mode with a wandering block (a timer instead of a worker), progress mode.
// Thread-safety: GUI thread only.

#include "platform/window/WindowHandle.h"

#include <QColor>
#include <QWidget>

class QTimer;

class CBusyProgressCtrl : public QWidget {
public:
    CBusyProgressCtrl(int nBlocks, int nPosition, QWidget* parent = nullptr);
    ~CBusyProgressCtrl() override;

    bool Create(const QRect& rect, QWidget* parent, int nID);
    int GetDlgCtrlID() const { return m_nID; }

    void SetBlockCount(int nBlocks);
    void SetPosition(int nPosition);
    void SetStepDelay(int nMilliseconds);
    void SetProgressRange(int nLower, int nUpper);
    void SetDisplayMode(int nMode);
    void StartAnimation();
    void StopAnimation();
    void Step();
    void SetBusyPattern(int nPattern);
    void RecalcLayout();
    void ResetPosition();

    int GetBlockCount() const { return m_nBlockCount; }
    int GetPosition() const { return m_nPosition; }
    int GetStepDelay() const { return m_nStepDelay; }
    int GetDisplayMode() const { return m_nDisplayMode; }
    int GetRangeLower() const { return m_nRangeLower; }
    int GetRangeUpper() const { return m_nRangeUpper; }
    int GetBusyPattern() const { return m_nBusyPattern; }
    int GetFillStyle() const { return 1; }
    bool HasAnimationWorker() const;
    bool IsRunning() const { return HasAnimationWorker(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nID = 0;
    int m_nBlockCount;
    int m_nStep = +1;
    int m_nPosition;
    int m_nStepDelay = 100;
    int m_nDisplayMode = 1;
    int m_nRangeLower = 0;
    int m_nRangeUpper = 100;
    int m_nBusyPattern = 1;
    QTimer* m_timer = nullptr;
};
