#include "wizard/WizardPropSheet.h"

#include "common/RegisteredMessages.h"
#include "platform/window/Messages.h"
#include "resources/StringTable.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QString>
#include <QTimer>

// A second start of the program asks every top-level window whether it belongs to the running
// instance; the wizard says so by returning the question's own number.
class CWizardPropSheet::InstanceAnswer : public platform::MessageTarget {
public:
    explicit InstanceAnswer(QWidget* sheet) : MessageTarget(sheet) { AcceptFromOtherProcesses(UWM_ONE_INSTANCE); }

protected:
    bool OnRegisteredMessage(unsigned int message, platform::WPARAM, platform::LPARAM,
                             platform::LRESULT& result) override {
        if (message != UWM_ONE_INSTANCE) return false;
        result = static_cast<platform::LRESULT>(UWM_ONE_INSTANCE);
        return true;
    }
};

CWizardPropSheet::CWizardPropSheet(int captionId, QWidget* parent, int startPage)
    : QWizard(parent), m_startPage(startPage) {
    const QString caption = QString::fromStdString(resources::LoadString(captionId));
    setWindowTitle(caption);
    setWizardStyle(QWizard::ModernStyle);
    // Going back and forth keeps what the user chose on every page.
    setOption(QWizard::IndependentPages, true);
    setOption(QWizard::NoBackButtonOnStartPage, false);
    setOption(QWizard::HaveHelpButton, true);
    setOption(QWizard::HelpButtonOnRight, false);

    m_welcome = new CWelcomePage;
    m_fileProp = new CFilePropPage;
    m_avSetting = new CAVSettingPage(*m_fileProp);
    m_pptSetting = new CPPTSettingPage;
    m_finish = new CFinishPage;
    for (CDialogPage* page :
         std::initializer_list<CDialogPage*>{m_welcome, m_fileProp, m_avSetting, m_pptSetting, m_finish})
        addPage(page);

    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        // Room for the page's whole template; the sheet never shrinks while it runs.
        FitPages();
        if (auto* page = dynamic_cast<CDialogPage*>(this->page(id))) page->OnSetActive();
    });
    connect(this, &QWizard::helpRequested, this, [this] {
        if (auto* page = dynamic_cast<CDialogPage*>(currentPage())) page->OnHelp();
    });
}

CWizardPropSheet::~CWizardPropSheet() = default;

void CWizardPropSheet::PostWizardButtons(int buttons) {
    m_buttons = buttons;
    QTimer::singleShot(0, this, [this] { ApplyWizardButtons(); });
}

void CWizardPropSheet::ApplyWizardButtons() {
    button(QWizard::BackButton)->setEnabled(m_buttons & PSWIZB_BACK);
    button(QWizard::NextButton)->setEnabled(m_buttons & PSWIZB_NEXT);
    button(QWizard::FinishButton)->setEnabled(m_buttons & PSWIZB_FINISH);
}

// A wizard is not resized by the user: a fixed size also keeps the window manager from
// drawing a resize handle under it.
void CWizardPropSheet::FitPages() { setFixedSize(size().expandedTo(sizeHint())); }

void CWizardPropSheet::showEvent(QShowEvent* event) {
    FitPages();
    QWizard::showEvent(event);
}

void CWizardPropSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        m_welcome->OnHelp();
        event->accept();
        return;
    }
    QWizard::keyPressEvent(event);
}

int CWizardPropSheet::DoModal() {
    const QList<int> ids = pageIds();
    if (m_startPage >= 0 && m_startPage < ids.size()) setStartId(ids[m_startPage]);
    m_instanceAnswer = std::make_unique<InstanceAnswer>(this);
    const int result = exec();
    // Once the wizard is closed it is no window of the running instance any more.
    m_instanceAnswer.reset();
    return result == QDialog::Accepted ? ID_WIZFINISH : IDCANCEL;
}
