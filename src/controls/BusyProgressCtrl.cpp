#include "controls/BusyProgressCtrl.h"

#include "controls/BusyAnimation.h"
#include "controls/BusyBlockGeometry.h"
#include "controls/BusyProgressMessages.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <climits>

using namespace controls;

namespace {

// Values that come from messages may be anything: products and sums stop at the int range.
int SaturatedProduct(int a, int b) {
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>(std::clamp<long long>(p, INT_MIN, INT_MAX));
}
int SaturatedSum(int a, int b) {
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(a) + b, INT_MIN, INT_MAX));
}

}   // namespace

CBusyProgressCtrl::CBusyProgressCtrl(int nBlocks, int nPosition, QWidget* parent)
    : QWidget(parent),
      m_nBlockCount(std::max(nBlocks, 1)),
      m_nPosition(nPosition),
      m_animation(std::make_shared<BusyAnimationState>()),
      m_nTotalSteps(SaturatedProduct(m_nBlockCount, 5)),
      m_crBackground(palette().color(QPalette::Button)) {
    m_animation->nStepDelayMs = m_nStepDelay;
    m_animation->nStepMessage = AnimationStepMessage();
    // Should the bar get a native window for its messages, its ancestors need none.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
}

CBusyProgressCtrl::~CBusyProgressCtrl() {
    m_animation->hTarget = 0;
    StopAnimation();
    m_pMessageTarget.reset();
    DropOffscreenSurface();
}

bool CBusyProgressCtrl::Create(const QRect& rect, QWidget* parent, int nID) {
    setParent(parent);
    setGeometry(rect);
    setWindowTitle(QStringLiteral("BusyProgressCtrl"));
    m_nID = nID;
    RecalcLayout();
    // A control made in a window already on screen is shown with it, as one made before.
    if (parent && parent->isVisible()) show();
    return true;
}

platform::HWND CBusyProgressCtrl::GetSafeHwnd() {
    m_bTakesMessages = true;
    if (!m_pMessageTarget) {
        m_pMessageTarget = std::make_unique<BusyProgressMessageTarget>(*this);
        m_animation->hTarget = m_pMessageTarget->Handle();
    }
    return m_pMessageTarget->Handle();
}

// Qt makes a new native window when the bar's window is made again (a dialog shown anew, the bar
// given another parent): the messages follow it to the new handle.
void CBusyProgressCtrl::UpdateMessageTarget() {
    if (!m_bTakesMessages) return;
    const auto now = static_cast<platform::HWND>(internalWinId());
    if (m_pMessageTarget && now == m_pMessageTarget->Handle()) return;
    std::unique_ptr<BusyProgressMessageTarget> old = std::move(m_pMessageTarget);
    if (now) m_pMessageTarget = std::make_unique<BusyProgressMessageTarget>(*this);
    m_animation->hTarget = m_pMessageTarget ? m_pMessageTarget->Handle() : 0;
    m_animation->bStepQueued = false;   // a step queued for the old handle is dropped with it
}

bool CBusyProgressCtrl::IsRunning() const { return m_animation->IsRunning(); }

// ---- the plain values ---------------------------------------------------------------------------

void CBusyProgressCtrl::SetBlockCount(int nBlocks) {
    m_nBlockCount = std::max(nBlocks, 1);
    RecalcLayout();
    Repaint();
}

void CBusyProgressCtrl::SetPosition(int nPosition) {
    m_nPosition = nPosition;
    Repaint();
}

void CBusyProgressCtrl::SetBlockGap(int nGap) {
    m_nBlockGap = nGap;
    RecalcLayout();
    Repaint();
}

void CBusyProgressCtrl::SetStepDelay(int nMilliseconds) {
    m_nStepDelay = nMilliseconds;
    m_animation->nStepDelayMs = nMilliseconds;
}

void CBusyProgressCtrl::SetProgressRange(int nLower, int nUpper) {
    m_nRangeLower = nLower;
    m_nRangeUpper = nUpper;
}

void CBusyProgressCtrl::SetBackgroundColour(const QColor& c) {
    m_crBackground = c;
    Repaint();
}

void CBusyProgressCtrl::SetBlockFillColour(const QColor& c) {
    m_crBlockFill = c;
    Repaint();
}

void CBusyProgressCtrl::SetBlockEdgeColour(const QColor& c) {
    m_crBlockEdge = c;
    Repaint();
}

void CBusyProgressCtrl::SetActiveFillColour(const QColor& c) {
    m_crActiveFill = c;
    Repaint();
}

void CBusyProgressCtrl::SetActiveEdgeColour(const QColor& c) {
    m_crActiveEdge = c;
    Repaint();
}

void CBusyProgressCtrl::FollowSystemBackground(bool bFollow) {
    m_bFollowSystemBackground = bFollow;
    if (bFollow) m_crBackground = palette().color(QPalette::Button);
    Repaint();
}

void CBusyProgressCtrl::OnSysColorChange() {
    if (!m_bFollowSystemBackground) return;
    m_crBackground = palette().color(QPalette::Button);
    Repaint();
}

// ---- layout ------------------------------------------------------------------------------------

void CBusyProgressCtrl::RecalcLayout() {
    if (m_rcArea.right <= m_rcArea.left || m_rcArea.bottom <= m_rcArea.top)
        m_rcArea = platform::RECT{0, 0, width(), height()};
    m_dBlockWidth = BlockWidthFor(m_rcArea, m_nBlockCount, m_nBlockGap);
    m_dBlockHeight = BlockHeightFor(m_rcArea);
}

// ---- modes and steps ---------------------------------------------------------------------------

void CBusyProgressCtrl::SetDisplayMode(int nMode) {
    StopAnimation();
    // Only the two modes are taken: any other value would leave a bar that draws nothing and
    // never changes mode again.
    if (nMode != kBusyMode && nMode != kProgressMode) return;
    m_nDisplayMode = nMode;
    if (nMode == kProgressMode) m_nStep = +1;
    Repaint();
}

void CBusyProgressCtrl::SetBusyPattern(int nPattern) {
    m_nBusyPattern = nPattern;
    if (!IsBusyMode()) return;
    if (nPattern == kForwardLoop) m_nStep = +1;
    if (nPattern == kBackwardLoop) m_nStep = -1;
}

void CBusyProgressCtrl::SetFillStyle(int nStyle) {
    if (!IsBusyMode()) return;
    m_nFillStyle = nStyle;
    ResetPosition();
    if (nStyle == kFillRow) m_nTotalSteps = SaturatedProduct(m_nStepsPerBlock, m_nBlockCount);
}

void CBusyProgressCtrl::SetStepsPerBlock(int nSteps) {
    m_nStepsPerBlock = nSteps;
    if (IsBusyMode()) ResetPosition();
    // Kept in step in either mode, so a row that fills never runs on an old count.
    if (m_nFillStyle == kFillRow) m_nTotalSteps = SaturatedProduct(m_nBlockCount, m_nStepsPerBlock);
}

void CBusyProgressCtrl::ResetPosition() {
    if (IsBusyMode() && m_nBusyPattern == kBackwardLoop) {
        m_nPosition = m_nFillStyle == kFillRow ? SaturatedProduct(m_nStepsPerBlock, m_nBlockCount) : m_nBlockCount;
        m_nStep = -1;
    } else {
        m_nPosition = 0;
        m_nStep = +1;
    }
    Repaint();
}

void CBusyProgressCtrl::Step() {
    if (IsBusyMode()) {
        const int limit = m_nFillStyle == kFillSingleBlock ? m_nBlockCount
                          : m_nFillStyle == kFillRow       ? m_nTotalSteps
                                                           : 0;
        switch (m_nBusyPattern) {
        case kBounce:
            if (m_nPosition >= limit - 1) m_nStep = -1;
            if (m_nPosition <= 0) m_nStep = +1;
            break;
        // The loops wrap from wherever the position stands and run their own way, so a position
        // set beyond the row (or a row made shorter) comes back at once instead of running off.
        case kForwardLoop:
            m_nStep = +1;
            if (m_nPosition >= limit - 1) m_nPosition = -1;
            break;
        case kBackwardLoop:
            m_nStep = -1;
            if (m_nPosition <= 0) m_nPosition = limit;
            break;
        default: break;
        }
    }
    m_nPosition = SaturatedSum(m_nPosition, m_nStep);
    Repaint();
}

// ---- animation ---------------------------------------------------------------------------------

int CBusyProgressCtrl::StopWaitMs() const { return 2 * std::max(m_nStepDelay, kMinimumStepDelayMs); }

void CBusyProgressCtrl::StartAnimation() {
    if (!IsBusyMode()) return;
    StopAnimation();
    GetSafeHwnd();   // the worker's steps come as messages to the bar's window
    unsigned int generation;
    {
        std::lock_guard lock(m_animation->mutex);
        generation = ++m_animation->nGeneration;
        // Set here, not by the worker: a stop that comes before the worker has run still ends it.
        m_animation->bRunning = true;
    }
    m_animation->bStepQueued = false;
    m_pAnimationThread = CBusyAnimationWorker::Start(m_animation, generation);
}

void CBusyProgressCtrl::StopAnimation() {
    if (m_pAnimationThread) {
        m_pAnimationThread->Stop(std::chrono::milliseconds(StopWaitMs()));
        m_pAnimationThread.reset();
    } else {
        m_animation->SetRunning(false);
    }
}

void CBusyProgressCtrl::OnAnimationStep(platform::WPARAM generation) {
    m_animation->bStepQueued = false;
    if (m_pAnimationThread && m_pAnimationThread->Generation() == generation && m_animation->IsRunning()) Step();
}

// ---- painting and window events ----------------------------------------------------------------

void CBusyProgressCtrl::DropOffscreenSurface() { m_offscreen = QImage(); }

void CBusyProgressCtrl::paintEvent(QPaintEvent*) {
    const int w = m_rcArea.Width();
    const int h = m_rcArea.Height();
    if (w <= 0 || h <= 0) return;
    if (m_offscreen.isNull()) {
        m_offscreen = QImage(w, h, QImage::Format_RGB32);
        ++m_nOffscreenBuilds;
    }
    BusyBarFrame frame;
    frame.nDisplayMode = m_nDisplayMode;
    frame.nFillStyle = m_nFillStyle;
    frame.nPosition = m_nPosition;
    frame.nTotalSteps = m_nTotalSteps;
    frame.nRangeLower = m_nRangeLower;
    frame.nRangeUpper = m_nRangeUpper;
    frame.nBlockCount = m_nBlockCount;
    frame.nBlockGap = m_nBlockGap;
    frame.dBlockWidth = m_dBlockWidth;
    frame.dBlockHeight = m_dBlockHeight;
    PaintBusyBar(m_offscreen, frame,
                 BusyBarColours{m_crBackground, m_crBlockFill, m_crBlockEdge, m_crActiveFill, m_crActiveEdge});
    QPainter painter(this);
    painter.drawImage(0, 0, m_offscreen);
}

void CBusyProgressCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const platform::RECT client{0, 0, width(), height()};
    // Qt also sends a resize of the same size (rendering a hidden widget does): the surface is
    // kept for as long as the size is.
    if (client.right == m_rcArea.right && client.bottom == m_rcArea.bottom && client.left == m_rcArea.left &&
        client.top == m_rcArea.top)
        return;
    m_rcArea = client;
    DropOffscreenSurface();
    // A Qt widget gets its final size only when laid out or shown, after it was made: the
    // blocks follow the size so that they always fill the bar.
    RecalcLayout();
}

void CBusyProgressCtrl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) OnSysColorChange();
}

bool CBusyProgressCtrl::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WinIdChange) UpdateMessageTarget();
    return handled;
}
