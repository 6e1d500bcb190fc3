#pragma once
// The progress dialog shown while the recording is saved (a small stand-in until the full
// conversion dialog arrives): a modal "Please wait..." dialog that publishes g_hWaitDlg while it
// is open and closes when the capture thread reports its end (UWM_DIALOGEND, acted on once) or a
// recorder error is forwarded to it (UWM_RECORDER_ERROR). Enter, Escape and the window manager's
// close do nothing.
//
// Thread-safety: main thread only; other threads reach it through the registered messages.

#include "platform/window/Messages.h"

#include <QDialog>

class QLabel;
class QTimer;

class CWaitDlg : public QDialog, public platform::MessageTarget {
public:
    explicit CWaitDlg(QWidget* parent);
    ~CWaitDlg() override;

    int DoModal();

    // Close paths. Each clears g_hWaitDlg and ends the dialog with IDOK.
    platform::LRESULT OnDialogEnd(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT OnRecorderError(platform::WPARAM wParam, platform::LPARAM lParam);

    bool m_bDialogEndHandled = false;

protected:
    bool OnRegisteredMessage(unsigned int message, platform::WPARAM wParam, platform::LPARAM lParam,
                             platform::LRESULT& result) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void EndWaiting();
    void CheckCaptureFinished();

    QLabel* m_text = nullptr;
    QTimer* m_finishedPoll = nullptr;
};
