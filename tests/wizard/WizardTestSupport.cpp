#include "WizardTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <fstream>

namespace wizardtest {

ModalAnswers::ModalAnswers() {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [this] { Poll(); });
    timer->start();
    m_timer = timer;
}

ModalAnswers::~ModalAnswers() { delete m_timer; }

void ModalAnswers::MessageBox(QMessageBox::StandardButton button) { m_answers.push_back({true, button, {}}); }

void ModalAnswers::FileDialog(const std::string& path) { m_answers.push_back({false, QMessageBox::NoButton, path}); }

void ModalAnswers::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == m_lastAnswered) return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    auto* files = qobject_cast<QFileDialog*>(modal);
    if (!box && !files) return;   // the sheet itself, run modally
    m_lastAnswered = modal;
    if (m_answers.empty() || m_answers.front().isBox != (box != nullptr)) {
        ++m_unexpected;
        if (box)
            m_boxes.push_back(
                {box->windowTitle().toStdString(), box->text().toStdString(), box->icon(), box->standardButtons()});
        QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
        return;
    }
    const Answer answer = m_answers.front();
    m_answers.pop_front();
    if (box) {
        m_boxes.push_back(
            {box->windowTitle().toStdString(), box->text().toStdString(), box->icon(), box->standardButtons()});
        QAbstractButton* button = box->button(answer.button);
        if (!button) {
            ADD_FAILURE() << "the message box has no such button: " << box->text().toStdString();
            QTimer::singleShot(0, box, [box] { box->reject(); });
            return;
        }
        QTimer::singleShot(0, button, [button] { button->click(); });
        return;
    }
    if (answer.path.empty()) {
        QTimer::singleShot(0, files, [files] { files->reject(); });
        return;
    }
    const QString path = QString::fromStdString(answer.path);
    QTimer::singleShot(0, files, [files, path] {
        // As a user types the path into the name field and presses Open.
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            ADD_FAILURE() << "the file dialog has no name field";
            files->reject();
            return;
        }
        name->setText(path);
        QMetaObject::invokeMethod(files, "accept");
    });
}

void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

SheetFixture::SheetFixture() {
    deck = (dir / "Deck.final.ppt").string();
    std::ofstream(deck) << "a deck";
    m_sheet = std::make_unique<CWizardPropSheet>(102, nullptr, 0);
    m_sheet->show();
    Settle();
}

SheetFixture::~SheetFixture() {
    m_sheet->hide();
    m_sheet.reset();
    Settle();
}

void SheetFixture::Press(QWizard::WizardButton which) {
    Settle();
    m_sheet->button(which)->click();
    Settle();
}

int SheetFixture::CurrentIndex() const { return int(m_sheet->pageIds().indexOf(m_sheet->currentId())); }

void SheetFixture::ChoosePresentation(const std::string& path) {
    answers.FileDialog(path);
    m_sheet->FilePropPage().OnBnClickedBrowseFile();
    Settle();
}

void SheetFixture::ToFileProperties() { Press(QWizard::NextButton); }

void SheetFixture::ToAVSettings() {
    ToFileProperties();
    ChoosePresentation(deck);
    Press(QWizard::NextButton);
}

void SheetFixture::ToCaptureMode() {
    ToAVSettings();
    Press(QWizard::NextButton);
}

void SheetFixture::ToFinish() {
    ToCaptureMode();
    Press(QWizard::NextButton);
}

std::vector<std::pair<std::string, std::string>> StoredValueOrder(const std::string& hiveFile) {
    std::vector<std::pair<std::string, std::string>> order;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(hiveFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return order;
    }
    sqlite3_stmt* statement = nullptr;
    const char* sql = "SELECT k.name, v.name FROM reg_values v JOIN reg_keys k ON v.key = k.id ORDER BY v.rowid";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            order.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return order;
}

}   // namespace wizardtest
