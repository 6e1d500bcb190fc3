#include "controls/BusyProgressCtrl.h"

#include <QPainter>
#include <QTimer>

CBusyProgressCtrl::CBusyProgressCtrl(int nBlocks, int nPosition, QWidget* parent)
    : QWidget(parent), m_nBlockCount(std::max(1, nBlocks)), m_nPosition(nPosition) {
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { Step(); });
}

CBusyProgressCtrl::~CBusyProgressCtrl() = default;

bool CBusyProgressCtrl::Create(const QRect& rect, QWidget* parent, int nID) {
    setParent(parent);
    setGeometry(rect);
    m_nID = nID;
    RecalcLayout();
    return true;
}

void CBusyProgressCtrl::SetBlockCount(int nBlocks) { m_nBlockCount = std::max(1, nBlocks), update(); }
void CBusyProgressCtrl::SetPosition(int nPosition) { m_nPosition = nPosition, update(); }
void CBusyProgressCtrl::SetStepDelay(int nMilliseconds) { m_nStepDelay = nMilliseconds; }
void CBusyProgressCtrl::SetProgressRange(int nLower, int nUpper) { m_nRangeLower = nLower, m_nRangeUpper = nUpper; }
void CBusyProgressCtrl::SetDisplayMode(int nMode) {
    StopAnimation();
    if (m_nDisplayMode == 1 || m_nDisplayMode == 2) {
        m_nDisplayMode = nMode;
        if (nMode == 2) m_nStep = +1;
    }
}
void CBusyProgressCtrl::StartAnimation() {
    if (m_nDisplayMode & 1) m_timer->start(std::max(10, m_nStepDelay));
}
void CBusyProgressCtrl::StopAnimation() { m_timer->stop(); }
bool CBusyProgressCtrl::HasAnimationWorker() const { return m_timer->isActive(); }
void CBusyProgressCtrl::Step() {
    if (m_nDisplayMode & 1) {
        if (m_nBusyPattern == 1) {
            if (m_nPosition >= m_nBlockCount - 1) m_nStep = -1;
            if (m_nPosition <= 0) m_nStep = +1;
        } else if (m_nBusyPattern == 2 && m_nPosition == m_nBlockCount - 1) {
            m_nPosition = -1;
        }
    }
    m_nPosition += m_nStep;
    update();
}
void CBusyProgressCtrl::SetBusyPattern(int nPattern) {
    m_nBusyPattern = nPattern;
    if ((m_nDisplayMode & 1) && nPattern == 2) m_nStep = +1;
}
void CBusyProgressCtrl::RecalcLayout() { update(); }
void CBusyProgressCtrl::ResetPosition() { m_nPosition = 0, m_nStep = +1; }

void CBusyProgressCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    const double w = (width() - m_nBlockCount) / double(m_nBlockCount);
    const double g = (m_nDisplayMode & 1) ? -1
                     : double(m_nPosition) / std::max(1, m_nRangeUpper - m_nRangeLower) * m_nBlockCount;
    double x = 0;
    for (int i = 0; i < m_nBlockCount; ++i, x += w + 1) {
        const bool lit = (m_nDisplayMode & 1) ? i == m_nPosition : i < int(g);
        p.setPen(QColor(50, 90, 135));
        p.setBrush(lit ? QColor(190, 220, 255) : QColor(160, 190, 220));
        p.drawRect(QRect(int(x), 0, int(x + w) - int(x) - 1, height() - 1));
    }
}
