#pragma once
// CWaitDlg, the progress dialog after a recording (dialog template 148): while the capture
// thread saves, a bar follows the merge; at the end of capture it moves the saved recording to
// the output name (format "AVI") or starts the conversion worker and animates the second bar
// (which shows the real share done once the encoder reports it); at the end of the conversion
// it shows the output path, or an error, with Open Folder and Finish.
//
// The end of capture reaches the dialog exactly once, whenever it comes: by UWM_DIALOGEND to
// the published handle, or, when that went nowhere because the handle was not yet published,
// through CaptureFinished, which the dialog tests once it has published its handle and then
// watches until the end has been handled. m_bDialogEndHandled makes every later copy a no-op.
// A capture that ended in a recorder error (g_bRecorderErrorShown) closes the dialog instead.
//
// Thread-safety: every method runs on the GUI thread; other threads reach the dialog only
// through the registered messages sent or posted to g_hWaitDlg. GetOutPutFileName is static and
// may run on any thread.

#include "platform/window/Messages.h"

#include <QDialog>
#include <QFont>

#include <memory>
#include <string>
#include <thread>

class CBusyProgressCtrl;
class QLabel;
class QPushButton;
class QTimer;

class CWaitDlg : public QDialog {
public:
    // Control identifiers of template 148.
    enum : int {
        IDC_CONVERSION_BAR = 1051,
        IDC_MERGE_BAR = 1052,
        IDC_COMPRESSING_TEXT = 1050,
        IDC_CONVERTING_TEXT = 1053,
        IDC_WHILE_TEXT = 1054,
        IDC_FINISHED_TEXT = 1055,
        IDC_OUTPUT_TEXT = 1056,
        IDC_OPEN_FOLDER = 1057,
        IDC_FINISH = 1058,
        IDC_RESULT_ICON = 1060,
    };

    explicit CWaitDlg(QWidget* parent);
    ~CWaitDlg() override;

    // Runs the dialog modally: IDOK (1) whichever way it closed.
    int DoModal();
    platform::HWND Handle() const;

    // The handlers of the dialog's messages and commands (each returns as its message does).
    platform::LRESULT OnDialogEnd(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT OnConversionEnd(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT OnMergeProgress(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT OnRecorderError(platform::WPARAM wParam, platform::LPARAM lParam);
    // wParam: the share of the conversion done, in thousandths.
    platform::LRESULT OnConversionProgress(platform::WPARAM wParam, platform::LPARAM lParam);
    void OnClickedButtonFinish();
    void OnClickedButtonOpenFolder();
    void CenterFinishButton();

    // Changes path to a name no existing file has ("talk.mp4" -> "talk1.mp4", "talk2.mp4", ...)
    // and stores it as key::OutputFileName. False on an exception.
    static bool GetOutPutFileName(std::string& path);

    bool m_bDialogEndHandled = false;
    std::unique_ptr<std::thread> m_pConvertThread;      // the conversion worker, once started
    CBusyProgressCtrl* m_ctrlConversionBar = nullptr;   // 1051
    CBusyProgressCtrl* m_ctrlMergeBar = nullptr;        // 1052
    QFont m_fontBold;
    QLabel* m_ctrlConvertingText = nullptr;    // 1053
    QLabel* m_ctrlWhileText = nullptr;         // 1054
    QLabel* m_ctrlCompressingText = nullptr;   // 1050
    QLabel* m_ctrlOutputText = nullptr;        // 1056
    QLabel* m_ctrlFinishedText = nullptr;      // 1055
    QPushButton* m_ctrlOpenFolder = nullptr;   // 1057
    QPushButton* m_ctrlFinish = nullptr;       // 1058
    QLabel* m_ctrlResultIcon = nullptr;        // 1060

    // The path shown in 1056, as given (the label itself carries break points after each "/").
    const std::string& ShownOutput() const { return m_strShownOutput; }
    // True once the dialog has ended (also when it ended before its modal loop ran).
    bool HasEnded() const { return m_bEnded; }
    // True once it has shown a good output (the video is where key::OutputFileName says).
    bool Delivered() const { return m_bDelivered; }

protected:
    // Starts ConvertWMVTOXThread on a thread of its own; false when no thread can be started.
    virtual bool StartConversionWorker();

    void reject() override;
    void accept() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Messages;

    bool OnInitDialog();
    void CreateControls();
    void PlaceControl(QWidget* control, int x, int y, int cx, int cy);
    void EndDialogOk();
    void WatchCaptureFinished();
    void ShowFinished(bool failed, bool missing);
    void ShowRecordingNotices(bool delivered);
    void SetOutputText(const std::string& text);

    QTimer* m_captureWatch = nullptr;
    bool m_bEnded = false;
    bool m_bDelivered = false;
    bool m_bInModalLoop = false;
    std::string m_strShownOutput;
    // Last, so that it goes first: a send still waiting on the dialog then returns 0.
    std::unique_ptr<Messages> m_pMessages;
};
