#include "convert/WaitDlg.h"

#include "common/RecordingNotices.h"
#include "common/RegisteredMessages.h"
#include "common/UnattendedRun.h"
#include "controls/BusyProgressCtrl.h"
#include "convert/ConversionProgress.h"
#include "convert/ConvertWMVToX.h"
#include "convert/DesktopOpen.h"
#include "convert/OutputDelivery.h"
#include "common/WorkFolder.h"
#include "platform/debug/DebugOutput.h"
#include "platform/window/HostWindow.h"
#include "common/RecordingState.h"
#include "resources/DialogTemplates.h"
#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "resources/WizardArt.h"
#include "settings/RegSettings.h"
#include "common/ContainerGlobals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <strings.h>
#include <system_error>
#include <vector>

namespace {

constexpr int IDOK = 1;
constexpr int kResultIconPixels = 32;
// How often the dialog looks at CaptureFinished until the end of capture has been handled.
constexpr int kCaptureWatchMs = 50;

namespace fs = std::filesystem;

QString Text(int id) { return QString::fromStdString(resources::LoadString(id)); }

const resources::DialogTemplate& WaitDialogTemplate() {
    static const resources::DialogTemplate t{resources::IDD_WAIT_DIALOG, 257, 94, "Velmora", nullptr, 8};
    return t;
}

}   // namespace

// The dialog's window for the message layer.
class CWaitDlg::Messages : public platform::MessageTarget {
public:
    explicit Messages(CWaitDlg* dialog) : MessageTarget(dialog), m_dialog(dialog) {}

protected:
    bool OnRegisteredMessage(unsigned int message, platform::WPARAM wParam, platform::LPARAM lParam,
                             platform::LRESULT& result) override {
        if (message == UWM_DIALOGEND) result = m_dialog->OnDialogEnd(wParam, lParam);
        else if (message == UWM_CONVERSIONEND) result = m_dialog->OnConversionEnd(wParam, lParam);
        else if (message == UWM_MERGE_PROGRESS) result = m_dialog->OnMergeProgress(wParam, lParam);
        else if (message == UWM_RECORDER_ERROR) result = m_dialog->OnRecorderError(wParam, lParam);
        else if (message == ConversionProgressMessage()) result = m_dialog->OnConversionProgress(wParam, lParam);
        else return false;
        return true;
    }

private:
    CWaitDlg* m_dialog;
};

// A pop-up with caption and modal frame, without system menu: no close box.
CWaitDlg::CWaitDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    const resources::DialogTemplate& t = WaitDialogTemplate();
    setFont(resources::DialogFont(t));
    setWindowTitle(QString::fromUtf8(t.caption));
    setFixedSize(resources::DialogUnitsToPixels(t.widthDlu, t.heightDlu, font()));
    CreateControls();

    m_captureWatch = new QTimer(this);
    m_captureWatch->setInterval(kCaptureWatchMs);
    connect(m_captureWatch, &QTimer::timeout, this, [this] { WatchCaptureFinished(); });

    m_pMessages = std::make_unique<Messages>(this);
    // The window system draws no close box only when told so (our flags alone leave all on).
    platform::SetDialogFrameHints(Handle());
}

CWaitDlg::~CWaitDlg() {
    // Whatever way it goes, it is no target any more.
    platform::HWND mine = Handle();
    if (mine) g_recording.g_hWaitDlg.compare_exchange_strong(mine, 0);
    if (m_ctrlConversionBar) m_ctrlConversionBar->StopAnimation();
    if (m_ctrlMergeBar) m_ctrlMergeBar->StopAnimation();
}

platform::HWND CWaitDlg::Handle() const { return m_pMessages ? m_pMessages->Handle() : 0; }

void CWaitDlg::PlaceControl(QWidget* control, int x, int y, int cx, int cy) {
    const QSize topLeft = resources::DialogUnitsToPixels(x, y, font());
    const QSize size = resources::DialogUnitsToPixels(cx, cy, font());
    control->setGeometry(topLeft.width(), topLeft.height(), size.width(), size.height());
}

void CWaitDlg::CreateControls() {
    auto label = [this](int id, int textId, Qt::Alignment alignment, int x, int y, int cx, int cy) {
        auto* l = new QLabel(textId ? Text(textId) : QString(), this);
        l->setObjectName(QString::number(id));
        l->setAlignment(alignment | Qt::AlignTop);
        l->setWordWrap(true);
        PlaceControl(l, x, y, cx, cy);
        return l;
    };
    auto bar = [this](int id, int x, int y, int cx, int cy) {
        auto* b = new CBusyProgressCtrl(10, 0);
        const QSize topLeft = resources::DialogUnitsToPixels(x, y, font());
        const QSize size = resources::DialogUnitsToPixels(cx, cy, font());
        b->Create(QRect(topLeft.width(), topLeft.height(), size.width(), size.height()), this, id);
        b->setObjectName(QString::number(id));
        return b;
    };
    auto button = [this](int id, int textId, int x, int y, int cx, int cy) {
        auto* b = new QPushButton(Text(textId), this);
        b->setObjectName(QString::number(id));
        // Enter presses no button here: the dialog's OK does nothing.
        b->setAutoDefault(false);
        b->setDefault(false);
        PlaceControl(b, x, y, cx, cy);
        return b;
    };

    m_ctrlCompressingText = label(IDC_COMPRESSING_TEXT, resources::IDS_WAIT_COMPRESSING, Qt::AlignLeft, 71, 14, 98, 8);
    m_ctrlMergeBar = bar(IDC_MERGE_BAR, 15, 28, 227, 8);
    m_ctrlConvertingText =
        label(IDC_CONVERTING_TEXT, resources::IDS_WAIT_CONVERTING_SELECTED, Qt::AlignLeft, 71, 47, 126, 9);
    m_ctrlConversionBar = bar(IDC_CONVERSION_BAR, 15, 64, 225, 8);
    m_ctrlWhileText = label(IDC_WHILE_TEXT, resources::IDS_WAIT_MAY_TAKE_A_WHILE, Qt::AlignLeft, 78, 79, 95, 8);
    m_ctrlFinishedText = label(IDC_FINISHED_TEXT, resources::IDS_WAIT_FINISHED, Qt::AlignHCenter, 16, 10, 227, 17);
    m_ctrlOutputText = label(IDC_OUTPUT_TEXT, 0, Qt::AlignHCenter, 37, 38, 194, 21);
    m_ctrlOpenFolder = button(IDC_OPEN_FOLDER, resources::IDS_WAIT_OPEN_FOLDER, 76, 71, 50, 14);
    m_ctrlFinish = button(IDC_FINISH, resources::IDS_WAIT_FINISH, 132, 71, 50, 14);
    m_ctrlResultIcon = label(IDC_RESULT_ICON, 0, Qt::AlignLeft, 13, 33, 21, 20);
    m_ctrlResultIcon->setWordWrap(false);
    m_ctrlResultIcon->setPixmap(QPixmap::fromImage(resources::LoadIcon(resources::IDI_RESULT)));

    connect(m_ctrlFinish, &QPushButton::clicked, this, [this] { OnClickedButtonFinish(); });
    connect(m_ctrlOpenFolder, &QPushButton::clicked, this, [this] { OnClickedButtonOpenFolder(); });
}

int CWaitDlg::DoModal() {
    OnInitDialog();
    if (m_bEnded) return IDOK;
    m_bInModalLoop = true;
    const int result = exec();
    m_bInModalLoop = false;
    return result;
}

bool CWaitDlg::OnInitDialog() {
    setWindowTitle(Text(resources::IDS_WAIT_CAPTION_CONVERTING));

    CRegSettings settings;
    const std::string outputFormat = settings.Read(key::OutputFormat, "");
    char converting[512];
    std::snprintf(converting, sizeof converting, "%s%s%s",
                  resources::LoadString(resources::IDS_WAIT_CONVERTING_TO).c_str(), outputFormat.c_str(),
                  resources::LoadString(resources::IDS_WAIT_FORMAT).c_str());
    m_ctrlConvertingText->setText(QString::fromUtf8(converting));

    m_fontBold = m_ctrlOutputText->font();
    m_fontBold.setWeight(QFont::Bold);
    for (QLabel* l : {m_ctrlOutputText, m_ctrlCompressingText, m_ctrlConvertingText, m_ctrlWhileText})
        l->setFont(m_fontBold);

    m_ctrlCompressingText->show();
    m_ctrlMergeBar->show();
    m_ctrlConvertingText->show();
    m_ctrlConversionBar->show();
    m_ctrlWhileText->show();
    m_ctrlConvertingText->setEnabled(false);
    m_ctrlWhileText->setEnabled(false);
    m_ctrlFinishedText->hide();
    m_ctrlOutputText->hide();
    m_ctrlOpenFolder->setEnabled(false);
    m_ctrlOpenFolder->hide();
    m_ctrlFinish->setEnabled(false);
    m_ctrlFinish->hide();
    m_ctrlResultIcon->hide();

    if (Handle()) {
        g_recording.g_hWaitDlg.store(Handle());
        platform::OutputDebugString("CWaitDlg::OnInitDialog()- Dialog handle valid\n");
    }

    m_ctrlMergeBar->ResetPosition();
    m_ctrlMergeBar->SetDisplayMode(2);
    m_ctrlMergeBar->SetProgressRange(0, 100);

    m_ctrlConversionBar->ResetPosition();
    m_ctrlConversionBar->SetBlockCount(10);
    m_ctrlConversionBar->RecalcLayout();
    m_ctrlConversionBar->SetStepDelay(250);
    m_ctrlConversionBar->SetProgressRange(-100, 100);
    m_ctrlConversionBar->SetDisplayMode(1);
    m_ctrlConversionBar->SetBusyPattern(2);

    m_ctrlMergeBar->StartAnimation();

    // Published first, tested second: an end that comes later arrives as UWM_DIALOGEND.
    if (g_recording.CaptureFinished.load()) {
        if (g_recording.g_bRecorderErrorShown.load()) {
            platform::OutputDebugString("CWaitDlg::OnInitDialog()-Ending dialog\n");
            m_bDialogEndHandled = true;
            EndDialogOk();
        } else {
            // A good capture ended before anyone could tell us: its recording still has to
            // reach the output, so the end is handled here, once the dialog is up.
            platform::OutputDebugString("CWaitDlg::OnInitDialog()-Capture already finished\n");
            QTimer::singleShot(0, this, [this] { OnDialogEnd(0, 0); });
        }
    } else {
        m_captureWatch->start();
    }
    return true;
}

void CWaitDlg::WatchCaptureFinished() {
    if (m_bDialogEndHandled) {
        m_captureWatch->stop();
        return;
    }
    // The capture thread sent its end before our handle was published and has finished since.
    if (!g_recording.CaptureFinished.load()) return;
    m_captureWatch->stop();
    platform::OutputDebugString("CWaitDlg : the end of capture came while no dialog was published\n");
    OnDialogEnd(0, 0);
}

void CWaitDlg::EndDialogOk() {
    m_captureWatch->stop();
    platform::HWND mine = Handle();
    if (mine) g_recording.g_hWaitDlg.compare_exchange_strong(mine, 0);
    m_bEnded = true;
    if (m_ctrlConversionBar) m_ctrlConversionBar->StopAnimation();
    if (m_ctrlMergeBar) m_ctrlMergeBar->StopAnimation();
    done(IDOK);
}

platform::LRESULT CWaitDlg::OnMergeProgress(platform::WPARAM wParam, platform::LPARAM) {
    if (m_ctrlMergeBar->GetPosition() > 100) m_ctrlMergeBar->SetPosition(0);
    else m_ctrlMergeBar->SetPosition(int(wParam));
    m_ctrlMergeBar->update();
    return 1;
}

platform::LRESULT CWaitDlg::OnDialogEnd(platform::WPARAM wParam, platform::LPARAM lParam) {
    if (m_bDialogEndHandled) return 0;
    m_bDialogEndHandled = true;
    m_captureWatch->stop();
    platform::OutputDebugString("CWaitDlg::OnDialogEnd()-Got message posted\n");

    m_ctrlMergeBar->StopAnimation();

    // A capture that failed has no recording to deliver; the container has shown why.
    if (g_recording.g_bRecorderErrorShown.load()) {
        platform::OutputDebugString("CWaitDlg::OnDialogEnd()-Capture ended with an error\n");
        EndDialogOk();
        return 0;
    }

    CRegSettings settings;
    const std::string outputFormat = settings.Read(key::OutputFormat, "");
    if (LabelEquals(outputFormat, kRecordingFormat.label)) {
        const std::string saved = settings.Read(key::AVIFileName);
        std::string output = settings.Read(key::OutputFileName);
        GetOutPutFileName(output);
        // Never over a file that appeared meanwhile: then the next free name.
        const int error = DeliverToOutput(saved, output);
        if (error != 0) {
            platform::OutputDebugStringF("CWaitDlg::OnDialogEnd() : moving %s to %s failed: %s\n", saved.c_str(),
                                         output.c_str(), std::strerror(error));
            QMessageBox::warning(this, Text(resources::IDS_APP_TITLE), Text(resources::IDS_WAIT_AVI_MOVE_ERROR));
            ShowRecordingNotices(false);
            EndDialogOk();
            return 0;
        }
        RemoveRecordingFolderIfEmpty();
        return OnConversionEnd(wParam, lParam);
    }

    if (!m_pConvertThread) {
        if (StartConversionWorker()) {
            platform::OutputDebugString("ConvertAVITOXThread thread scheduled to run.");
        } else {
            // Nothing would ever end the conversion: show the error state with Finish.
            platform::OutputDebugString("CWaitDlg::OnDialogEnd() : Unable to start the conversion thread\n");
            ShowFinished(true, true);
            return 1;
        }
    }
    m_ctrlConvertingText->setEnabled(true);
    m_ctrlWhileText->setEnabled(true);
    m_ctrlConversionBar->setEnabled(true);
    m_ctrlCompressingText->setEnabled(false);
    m_ctrlMergeBar->setEnabled(false);
    m_ctrlConversionBar->StartAnimation();
    return 1;
}

bool CWaitDlg::StartConversionWorker() {
    try {
        m_pConvertThread = std::make_unique<std::thread>(ConvertWMVTOXThread, this);
        // The worker ends by itself after its last message; nothing waits for it.
        m_pConvertThread->detach();
        return true;
    } catch (const std::system_error&) {
        m_pConvertThread.reset();
        return false;
    }
}

platform::LRESULT CWaitDlg::OnConversionProgress(platform::WPARAM wParam, platform::LPARAM) {
    // Only while converting: a late report must not bring the bar back.
    if (m_bEnded || !m_ctrlConversionBar->isVisible() || !m_ctrlConversionBar->isEnabled()) return 1;
    if (m_ctrlConversionBar->GetDisplayMode() != 2) {
        // The share is known from now on: progress mode, no more bouncing.
        m_ctrlConversionBar->SetDisplayMode(2);
        m_ctrlConversionBar->SetProgressRange(0, 1000);
    }
    m_ctrlConversionBar->SetPosition(int(std::min<platform::WPARAM>(wParam, 1000)));
    if (const UnattendedRun* run = CurrentUnattendedRun(); run && run->onConversionProgress)
        run->onConversionProgress(int(std::min<platform::WPARAM>(wParam, 1000) / 10));
    return 1;
}

platform::LRESULT CWaitDlg::OnConversionEnd(platform::WPARAM, platform::LPARAM) {
    const std::string output = CRegSettings().Read(key::OutputFileName);
    std::error_code ec;
    const bool exists = !output.empty() && fs::exists(output, ec);
    bool failed = !exists;
    if (exists) {
        // An empty file is what a failed encoder leaves: no result to show.
        std::ifstream file(output, std::ios::binary);
        const bool readable = file.is_open() && fs::is_regular_file(output, ec) && fs::file_size(output, ec) > 0 && !ec;
        if (!readable) {
            platform::OutputDebugString("CWaitDlg::ConvertWMVToX : Failed to open file");
            failed = true;
        }
    }
    if (!failed) SetOutputText(output);
    ShowFinished(failed, !exists);
    return 1;
}

void CWaitDlg::SetOutputText(const std::string& text) {
    m_strShownOutput = text;
    // Long paths break after a folder rather than run out of the box.
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    m_ctrlOutputText->setText(shown);
    m_ctrlOutputText->setToolTip(QString::fromStdString(text));
}

void CWaitDlg::ShowFinished(bool failed, bool missing) {
    m_ctrlConversionBar->StopAnimation();
    setWindowTitle(Text(resources::IDS_APP_TITLE));

    m_ctrlCompressingText->hide();
    m_ctrlConvertingText->hide();
    m_ctrlWhileText->hide();
    m_ctrlConversionBar->hide();
    m_ctrlMergeBar->hide();
    m_ctrlFinishedText->show();
    m_ctrlOutputText->show();
    m_ctrlOpenFolder->show();
    m_ctrlOpenFolder->setEnabled(true);
    m_ctrlOpenFolder->setFocus();
    m_ctrlFinish->show();
    m_ctrlFinish->setEnabled(true);
    m_ctrlResultIcon->show();

    if (failed) {
        SetOutputText(resources::LoadString(resources::IDS_WAIT_FILE_CREATION_ERROR));
        m_ctrlOpenFolder->hide();
        m_ctrlFinishedText->hide();
        m_ctrlFinish->setFocus();
        if (missing) {
            m_ctrlResultIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(kResultIconPixels));
            CenterFinishButton();
        }
    }
    m_bDelivered = !failed;
    // Before Finish can be pressed: how the recording ended belongs to its result.
    ShowRecordingNotices(!failed);
    // Nobody will press Finish.
    if (const UnattendedRun* run = CurrentUnattendedRun()) {
        if (failed && run->onWarning) run->onWarning(m_strShownOutput);
        QTimer::singleShot(0, this, [this] { OnClickedButtonFinish(); });
    }
}

// What the capture thread noted about a recording it saved all the same: it stopped early
// because the disk took no more, or its sound track is in a file of its own.
void CWaitDlg::ShowRecordingNotices(bool delivered) {
    const RecordingNotices notices = TakeRecordingNotices();
    std::vector<std::string> texts;
    if (notices.stoppedByWriteFailure)
        texts.push_back(resources::LoadString(resources::IDS_WAIT_RECORDING_STOPPED_WRITE_FAILED));
    if (!notices.soundKeptApart.empty()) {
        // The video is where the dialog delivered it, else still where it was saved.
        CRegSettings settings;
        const std::string video = delivered ? settings.Read(key::OutputFileName) : settings.Read(key::AVIFileName);
        texts.push_back(resources::LoadString(resources::IDS_MERGE_FAILED) + video + "\n" + notices.soundKeptApart);
    }
    for (const std::string& text : texts) {
        platform::OutputDebugStringF("CWaitDlg : %s\n", text.c_str());
        QMessageBox::warning(this, Text(resources::IDS_APP_TITLE), QString::fromStdString(text));
    }
}

void CWaitDlg::CenterFinishButton() {
    const unsigned clientWidth = unsigned(width());
    const int left = int(clientWidth / 2) - m_ctrlFinish->width() / 2;
    m_ctrlFinish->move(left, m_ctrlFinish->y());
}

platform::LRESULT CWaitDlg::OnRecorderError(platform::WPARAM, platform::LPARAM) {
    m_bDialogEndHandled = true;
    EndDialogOk();
    return 1;
}

void CWaitDlg::OnClickedButtonFinish() { EndDialogOk(); }

void CWaitDlg::OnClickedButtonOpenFolder() {
    const std::string output = CRegSettings().Read(key::OutputFileName);
    const std::string folder = fs::path(output).parent_path().string();
    int error = 0;
    if (!OpenWithDesktop(folder.empty() ? std::string(".") : folder, &error))
        platform::OutputDebugStringF("CWaitDlg::OnClickedButtonOpenFolder ShellExecute Fails with err code : %d",
                                     error);
    EndDialogOk();
}

// Enter (OK), Escape (Cancel), F1 (help) and the window manager's close do nothing: the dialog
// closes only through Finish, Open Folder, a recorder error or a failed "AVI" move.
void CWaitDlg::reject() {}
void CWaitDlg::accept() {}
void CWaitDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

void CWaitDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F1: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

bool CWaitDlg::event(QEvent* event) {
    if (event->type() == QEvent::WhatsThis || event->type() == QEvent::EnterWhatsThisMode) return true;
    return QDialog::event(event);
}
