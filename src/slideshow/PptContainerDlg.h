#pragma once
// The dialog that hosts the running slide show (contract with the main flow; the container
// work fills in the rest of the class).

#include <QDialog>
#include <string>

class CPptContainerDlg : public QDialog {
public:
    CPptContainerDlg(const std::string& presentationFile, int captureMode, float slideInterval, int videoWidth,
                     int videoHeight, bool recordAutomatically, QWidget* parent);
    ~CPptContainerDlg() override;

    int DoModal();
};

// Registers the container's window class "PPTContainerDlgClass"; must run before the container exists.
void RegisterContainerClass();
