// The container window: construction, initialisation, sizing and placement, embedding the show
// window, painting, mouse and keys, destruction.

#include "slideshow/PptContainerDlg.h"

#include "common/ContainerGlobals.h"
#include "common/RecordingState.h"
#include "common/RegisteredMessages.h"
#include "platform/debug/DebugOutput.h"
#include "platform/window/HostWindow.h"
#include "platform/window/Windows.h"
#include "recorder/Recorder.h"
#include "resources/DialogTemplates.h"
#include "resources/Resources.h"
#include "slideshow/ContainerToolBar.h"
#include "slideshow/ContainerWindowClass.h"
#include "slideshow/ShowWindowSize.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cmath>

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

namespace {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr std::size_t kMaxTitleLength = 1023;

// What workers may read of the toolbar. Static storage: a worker that has read the pointer never
// finds it dangling, whatever happens to the container.
PublishedToolBar s_publishedToolBar;

// Logical pixels that cover the given device pixels.
int LogicalCeil(int devicePixels, double scale) {
    return scale > 0 ? static_cast<int>(std::ceil(devicePixels / scale - 1e-9)) : devicePixels;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}   // namespace

void ShowVelmoraWarning(const std::string& text) {
    platform::OutputDebugStringF("Velmora warning: %s\n", text.c_str());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmora"), QString::fromStdString(text), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("VelmoraWarning"));
    box.exec();
}

CPptContainerDlg::CPptContainerDlg(const std::string& presentationFile, int captureMode, float slideInterval,
                                   int videoWidth, int videoHeight, bool recordAutomatically, QWidget* parent)
    // A pop-up with caption and modal frame, no system menu: no close, minimise or maximise box.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      MessageTarget(this),
      m_pszPresentationFile(presentationFile),
      m_nCaptureMode(captureMode),
      m_fSlideInterval(slideInterval),
      m_nVideoWidth(videoWidth),
      m_nVideoHeight(videoHeight),
      m_bRecordAutomatically(recordAutomatically) {
    const resources::DialogTemplate& t = resources::ContainerDialogTemplate();
    setFont(resources::DialogFont(t));
    setWindowTitle(QString::fromUtf8(t.caption));
    resize(resources::DialogUnitsToPixels(t.widthDlu, t.heightDlu, font()));

    if (const ContainerWindowClass* windowClass = RegisteredContainerClass()) {
        platform::SetWindowClassHint(Handle(), windowClass->name, windowClass->name);
        setCursor(windowClass->cursor);
        setBackgroundRole(windowClass->background);
        setAutoFillBackground(true);
    }
    // The frame's caption must not drag the container away from the capture area.
    platform::SetFixedFrameHints(Handle());

    AcceptFromOtherProcesses(UWM_ONE_INSTANCE);
    AcceptFromOtherProcesses(UWM_CONTINUESLIDESHOW);
    AcceptFromOtherProcesses(UWM_SLIDESHOWLAUNCHERROR);
}

CPptContainerDlg::~CPptContainerDlg() {
    platform::OutputDebugString("CPptContainerDlg::~CPptContainerDlg\n");
    try {
        CRecorder::ReleaseInstance();
    } catch (...) {
        platform::OutputCaughtException("CPptContainerDlg Destructor - Caught Exception");
    }
    // Before our X window goes: the engine's window must survive it.
    ReleaseEmbeddedWindows();
    ReleaseConnection();
    if (g_recording.g_pContainerToolBar.load() == &s_publishedToolBar) {
        s_publishedToolBar.Withdraw();
        g_recording.g_pContainerToolBar.store(nullptr);
    }
    HWND mine = Handle();
    g_recording.g_hContainerWnd.compare_exchange_strong(mine, 0);
    if (m_bOleInitialised) platform::com::CoUninitialize();
}

int CPptContainerDlg::DoModal() {
    if (!RegisteredContainerClass()) {
        platform::OutputDebugString(
            "CPptContainerDlg::DoModal : window class PPTContainerDlgClass is not registered\n");
        return -1;
    }
    OnInitDialog();
    return exec();
}

bool CPptContainerDlg::OnInitDialog() {
    // One recording per container: nothing an earlier one left behind carries over.
    g_recording.Reset();
    m_bOleInitialised = platform::com::SUCCEEDED(platform::com::CoInitialize());
    m_bPPTAlreadyRunning = IsPowerPointRunning();

    if (!CreateToolBar()) {
        platform::OutputDebugString("Failed to create toolbar\n");
        return true;
    }
    PositionWindow(0);
    m_wndToolBar->show();
    LayoutToolBar();

    m_wndToolBar->EnableButton(resources::ID_BTN_PAUSE, false);
    m_wndToolBar->EnableButton(resources::ID_BTN_STOP, false);
    // The capture thread measures the container in device pixels.
    s_publishedToolBar.Publish(static_cast<int>(std::lround(m_wndToolBar->ButtonSize().height() * DeviceScale())));
    g_recording.g_pContainerToolBar.store(&s_publishedToolBar);
    m_wndToolBar->EnableButton(resources::ID_BTN_NEXTSLIDE, m_nCaptureMode == kCaptureByHand);

    g_recording.g_hContainerWnd.store(Handle());
    return true;
}

bool CPptContainerDlg::CreateToolBar() {
    m_wndToolBar = new CContainerToolBar(this);
    if (!m_wndToolBar->LoadToolBar([this](int id) {
            switch (id) {
            case resources::ID_BTN_PLAY: OnClickedBtnPlay(); break;
            case resources::ID_BTN_PAUSE: OnClickedBtnPause(); break;
            case resources::ID_BTN_STOP: OnClickedBtnStop(); break;
            case resources::ID_BTN_NEXTSLIDE: OnClickedBtnNextSlide(); break;
            default: break;
            }
        })) {
        delete m_wndToolBar;
        m_wndToolBar = nullptr;
        return false;
    }
    return true;
}

void CPptContainerDlg::PositionWindow(HWND slideShowWindow) {
    // Non-client size: what the window manager's frame adds around our client area (known once
    // the window is mapped; 0 before).
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // A frame not yet known to Qt can read smaller than the client area: no frame then.
    const int nonClientWidth = std::max(0, frame.width() - client.width());
    const int nonClientHeight = std::max(0, frame.height() - client.height());
    const int buttonHeight = m_wndToolBar ? m_wndToolBar->ButtonSize().height() : 0;

    // The video size is in device pixels (what the capture grabs and the show window is given);
    // Qt sizes this window in logical pixels, which a desktop scale makes larger on screen.
    const double scale = DeviceScale();
    int windowWidth = LogicalCeil(m_nVideoWidth, scale) + nonClientWidth;
    int windowHeight = LogicalCeil(m_nVideoHeight, scale) + 2 * buttonHeight + nonClientHeight;

    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = s ? s->geometry() : QRect(0, 0, windowWidth, windowHeight);
    if (windowWidth > screenRect.width()) {
        m_nVideoWidth -= static_cast<int>((windowWidth - screenRect.width()) * scale);
        windowWidth = screenRect.width();
    }
    if (windowHeight > screenRect.height()) {
        m_nVideoHeight -= static_cast<int>((windowHeight - screenRect.height()) * scale);
        windowHeight = screenRect.height();
        m_taskbar.Hide();
    }

    // At 0,0 with the new size, then centred on the screen.
    const QSize clientSize(windowWidth - nonClientWidth, windowHeight - nonClientHeight);
    move(screenRect.topLeft());
    setFixedSize(clientSize);
    const QPoint centred(screenRect.left() + (screenRect.width() - windowWidth) / 2,
                         screenRect.top() + (screenRect.height() - windowHeight) / 2);
    move(centred);

    if (slideShowWindow) {
        const ShowWindowSize show = ShowWindowSizeFor(m_nVideoWidth, m_nVideoHeight);
        platform::MoveWindow(slideShowWindow, 0, 0, show.width, show.height);
    }

    raise();
    activateWindow();
    if (isVisible()) platform::SetForegroundWindow(Handle());
    platform::OutputDebugStringF("Dialog Window Coordinates -- L:%d, T:%d, R:%d, B:%d\n", centred.x(), centred.y(),
                                 centred.x() + windowWidth, centred.y() + windowHeight);
}

double CPptContainerDlg::DeviceScale() const {
    if (windowHandle()) return windowHandle()->devicePixelRatio();
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->devicePixelRatio() : 1.0;
}

void CPptContainerDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutToolBar();
}

void CPptContainerDlg::LayoutToolBar() {
    if (!m_wndToolBar) return;
    const QSize size = m_wndToolBar->MaximumLayoutSize();
    const int x = width() / 2 - size.width() / 2;
    const int y = height() - static_cast<int>(1.5 * size.height());
    m_wndToolBar->setGeometry(x, y, size.width(), size.height());
}

void CPptContainerDlg::EmbedSlideShowWindow() {
    const HWND slideShowWindow = platform::FindWindow("ScreenClass");
    if (slideShowWindow) {
        platform::EmbedWindow(slideShowWindow, Handle(), 0, 0);
        if (std::find(m_embeddedWindows.begin(), m_embeddedWindows.end(), slideShowWindow) == m_embeddedWindows.end())
            m_embeddedWindows.push_back(slideShowWindow);
        if (!platform::SetWindowText(slideShowWindow, kSlideShowWindowTitle))
            platform::OutputDebugString("Failed To Set Caption for Velmora - SlideShow ActiveX\n");
        PositionWindow(slideShowWindow);
    }
    m_bStartedCompletely = true;

    if (!g_recording.g_hDlgPositionedEvent.IsOpen())
        g_recording.g_hDlgPositionedEvent.Set(
            std::make_shared<platform::ManualResetEvent>(kDlgPositionedEventName, false));
    if (auto positioned = g_recording.g_hDlgPositionedEvent.Get()) positioned->Set();
}

bool CPptContainerDlg::FindSlideShowWindowProc(HWND child) {
    std::string title = platform::GetWindowText(child);
    if (title.size() > kMaxTitleLength) title.resize(kMaxTitleLength);
    if (title.empty()) return true;
    if (EqualsNoCase(title, kSlideShowWindowTitle)) {
        g_recording.g_hSlideShowWnd.store(child);
        return false;
    }
    return true;
}

void CPptContainerDlg::EnumSlideShowWindows() { platform::EnumChildWindows(Handle(), FindSlideShowWindowProc); }

void CPptContainerDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!m_bFirstPaintDone) {
        m_bFirstPaintDone = true;
        // The show starts right after this first paint has finished: it opens message boxes and
        // runs the engine, which must not happen inside a paint.
        QTimer::singleShot(0, this, [this] { OnFirstPaint(); });
        return;
    }
    if (const HWND slideShowWindow = g_recording.g_hSlideShowWnd.load()) platform::RequestRepaint(slideShowWindow);
}

void CPptContainerDlg::OnFirstPaint() {
    if (platform::com::FAILED(RunSlideShow())) {
        platform::OutputDebugString("RunSlideShow failed.");
        return;
    }
    if (m_bRecordAutomatically) OnClickedBtnPlay();
    EnumSlideShowWindows();
}

void CPptContainerDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ActivatePPTWindow();
    QDialog::mousePressEvent(event);
}

void CPptContainerDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        OnOK();
        return;
    case Qt::Key_Escape:
        event->accept();
        OnCancel();
        return;
    case Qt::Key_F1:
        event->accept();   // help is swallowed: handled, nothing shown
        return;
    default: QDialog::keyPressEvent(event);
    }
}

bool CPptContainerDlg::event(QEvent* event) {
    if (event->type() == QEvent::WhatsThis || event->type() == QEvent::EnterWhatsThisMode) {
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

// The window manager's close request counts as ESC.
void CPptContainerDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnCancel();
}

void CPptContainerDlg::accept() { OnOK(); }
void CPptContainerDlg::reject() { OnCancel(); }

void CPptContainerDlg::OnOK() {
    if (!m_bStartedCompletely) return;
    platform::OutputDebugString("CPptContainerDlg::OnOK\n");
    OnClickedBtnStop();
    done(IDOK);
}

void CPptContainerDlg::OnCancel() {
    platform::OutputDebugString("CPptContainerDlg::OnCancel --- Before if----\n");
    if (!m_bStartedCompletely) return;
    platform::OutputDebugString("CPptContainerDlg::OnCancel\n");
    OnClickedBtnStop();
    done(IDCANCEL);
}

void CPptContainerDlg::done(int result) {
    ReleaseEmbeddedWindows();
    QDialog::done(result);
}

void CPptContainerDlg::ReleaseEmbeddedWindows() {
    for (HWND w : m_embeddedWindows)
        if (platform::GetParentWindow(w) == Handle()) platform::ReturnWindowToRoot(w);
    m_embeddedWindows.clear();
    g_recording.g_hSlideShowWnd.store(0);
}

void CPptContainerDlg::SetButtonStates(bool play, bool pause, bool stop) {
    if (!m_wndToolBar) return;
    m_wndToolBar->EnableButton(resources::ID_BTN_PLAY, play);
    m_wndToolBar->EnableButton(resources::ID_BTN_PAUSE, pause);
    m_wndToolBar->EnableButton(resources::ID_BTN_STOP, stop);
}
