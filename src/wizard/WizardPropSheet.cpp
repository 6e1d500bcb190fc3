#include "wizard/WizardPropSheet.h"

#include "common/RegisteredMessages.h"
#include "platform/window/Messages.h"
#include "resources/StringTable.h"

#include <QString>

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

    m_welcome = new CWelcomePage;
    m_fileProp = new CFilePropPage;
    m_avSetting = new CAVSettingPage(*m_fileProp);
    m_pptSetting = new CPPTSettingPage;
    m_finish = new CFinishPage;
    for (QWizardPage* page : {static_cast<QWizardPage*>(m_welcome), static_cast<QWizardPage*>(m_fileProp),
                              static_cast<QWizardPage*>(m_avSetting), static_cast<QWizardPage*>(m_pptSetting),
                              static_cast<QWizardPage*>(m_finish)})
        addPage(page);
}

CWizardPropSheet::~CWizardPropSheet() = default;

int CWizardPropSheet::DoModal() {
    const QList<int> ids = pageIds();
    if (m_startPage >= 0 && m_startPage < ids.size()) setStartId(ids[m_startPage]);
    m_instanceAnswer = std::make_unique<InstanceAnswer>(this);
    const int result = exec();
    // Once the wizard is closed it is no window of the running instance any more.
    m_instanceAnswer.reset();
    return result == QDialog::Accepted ? ID_WIZFINISH : IDCANCEL;
}
