#pragma once
// Helpers of the wizard tests: a private registry file, answers to the modal dialogs the pages
// open (message boxes, file dialogs) given in advance and handed out in order, and walking the
// real sheet by its buttons.
// Not thread-safe: the test's main thread only.

#include "HiveTestSupport.h"
#include "support/TempDir.h"
#include "wizard/WizardPropSheet.h"

#include <QMessageBox>
#include <QPointer>
#include <QWizard>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QFileDialog;

namespace wizardtest {

// What a message box showed.
struct ShownBox {
    std::string title;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Answers the modal dialogs that open while it lives, one prepared answer each, in order. A
// dialog that finds no answer waiting is closed (rejected) and counted as unexpected.
class ModalAnswers {
public:
    ModalAnswers();
    ~ModalAnswers();

    // The next modal window is a message box: press button.
    void MessageBox(QMessageBox::StandardButton button);
    // The next modal window is a file dialog: choose path (empty: Cancel).
    void FileDialog(const std::string& path);

    const std::vector<ShownBox>& Boxes() const { return m_boxes; }
    int Unexpected() const { return m_unexpected; }
    bool AllUsed() const { return m_answers.empty(); }

private:
    void Poll();

    struct Answer {
        bool isBox;
        QMessageBox::StandardButton button;
        std::string path;
    };
    std::deque<Answer> m_answers;
    std::vector<ShownBox> m_boxes;
    int m_unexpected = 0;
    QObject* m_timer;
    QPointer<QWidget> m_lastAnswered;   // null again once that dialog is gone
};

// Events queued so far (posted wizard buttons among them) are handled.
void Settle();

// A private registry and the real sheet, shown, with a presentation on disk.
class SheetFixture {
public:
    SheetFixture();
    ~SheetFixture();

    CWizardPropSheet& Sheet() { return *m_sheet; }
    // Presses a button of the sheet (as a user: a disabled button does nothing).
    void Press(QWizard::WizardButton which);
    // From Welcome to the File Properties page with `presentation` chosen through the dialog.
    void ToFileProperties();
    void ChoosePresentation(const std::string& path);
    void ToAVSettings();   // File Properties done with the deck
    void ToCaptureMode();
    void ToFinish();
    int CurrentIndex() const;   // 0 .. 4

    registrytest::ScopedHive hive;
    testsupport::TempDir dir;
    std::string deck;   // "<dir>/Deck.final.ppt"
    ModalAnswers answers;

private:
    std::unique_ptr<CWizardPropSheet> m_sheet;
};

// Values of the registry file in the order they were first written: (section, value name).
std::vector<std::pair<std::string, std::string>> StoredValueOrder(const std::string& hiveFile);

}   // namespace wizardtest
