#include "convert/WaitDlg.h"

#include "common/RecordingState.h"
#include "common/RegisteredMessages.h"
#include "common/WaitDlgHandle.h"
#include "platform/debug/DebugOutput.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int IDOK = 1;
// The capture thread reports its end by UWM_DIALOGEND to the published handle and then sets
// CaptureFinished. When it ends between our construction and the publication of our handle, the
// message went nowhere: the poll of CaptureFinished catches that end.
constexpr int kCaptureFinishedPollMs = 100;
}  // namespace

CWaitDlg::CWaitDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), MessageTarget(this) {
    setWindowTitle(QStringLiteral("Velmora - Conversion in progress..."));
    m_text = new QLabel(QStringLiteral("Please wait..."), this);
    m_text->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    setMinimumSize(320, 100);

    m_finishedPoll = new QTimer(this);
    m_finishedPoll->setInterval(kCaptureFinishedPollMs);
    connect(m_finishedPoll, &QTimer::timeout, this, [this] { CheckCaptureFinished(); });
}

CWaitDlg::~CWaitDlg() {
    platform::HWND mine = Handle();
    g_hWaitDlg.compare_exchange_strong(mine, 0);
}

int CWaitDlg::DoModal() {
    OnInitDialog();
    if (!m_bDialogEndHandled && result() != IDOK) m_finishedPoll->start();
    if (m_bDialogEndHandled) return IDOK;
    return exec();
}

void CWaitDlg::OnInitDialog() {
    if (Handle()) {
        g_hWaitDlg.store(Handle());
        platform::OutputDebugString("CWaitDlg::OnInitDialog()- Dialog handle valid\n");
    }
    if (CaptureFinished.load()) {
        platform::OutputDebugString("CWaitDlg::OnInitDialog()-Ending dialog\n");
        m_bDialogEndHandled = true;
        EndWaiting();
    }
}

void CWaitDlg::EndWaiting() {
    m_finishedPoll->stop();
    platform::HWND mine = Handle();
    g_hWaitDlg.compare_exchange_strong(mine, 0);
    done(IDOK);
}

void CWaitDlg::CheckCaptureFinished() {
    if (!m_bDialogEndHandled && CaptureFinished.load()) OnDialogEnd(0, 0);
}

platform::LRESULT CWaitDlg::OnDialogEnd(platform::WPARAM, platform::LPARAM) {
    if (m_bDialogEndHandled) return 0;
    m_bDialogEndHandled = true;
    platform::OutputDebugString("CWaitDlg::OnDialogEnd()-Got message posted\n");
    EndWaiting();
    return 1;
}

platform::LRESULT CWaitDlg::OnRecorderError(platform::WPARAM, platform::LPARAM) {
    m_bDialogEndHandled = true;
    EndWaiting();
    return 1;
}

bool CWaitDlg::OnRegisteredMessage(unsigned int message, platform::WPARAM wParam, platform::LPARAM lParam,
                                   platform::LRESULT& result) {
    if (message == UWM_DIALOGEND) result = OnDialogEnd(wParam, lParam);
    else if (message == UWM_RECORDER_ERROR) result = OnRecorderError(wParam, lParam);
    else if (message == UWM_MERGE_PROGRESS || message == UWM_CONVERSIONEND) result = 1;
    else return false;
    return true;
}

// Escape, Enter and the window manager's close button do nothing: only the paths above close it.
void CWaitDlg::reject() {}

void CWaitDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

void CWaitDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F1:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
