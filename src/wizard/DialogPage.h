#pragma once
// What the five wizard pages share: the page is built from its dialog template (controls placed
// in dialog units with the dialog font's base units), exterior pages paint the watermark
// stretched under their texts, interior pages carry the header title, subtitle and bitmap; the
// wizard buttons a page asks for on activation; its help topic (Help button and F1); its
// tooltips.
// Thread-safety: user-interface thread only.

#include "resources/DialogTemplates.h"

#include <QWizardPage>

#include <map>
#include <string>

class CWizardPropSheet;

// Button sets a page asks the sheet for.
inline constexpr int PSWIZB_BACK = 1;
inline constexpr int PSWIZB_NEXT = 2;
inline constexpr int PSWIZB_FINISH = 4;

enum class PageKind { Exterior, Interior };

class CDialogPage : public QWizardPage {
public:
    // dialogId: the page's template; headerTitleId/headerSubTitleId: strings of the header band
    // (interior pages); helpTopic: the page's topic in the help file.
    CDialogPage(int dialogId, PageKind kind, int headerTitleId, int headerSubTitleId, std::string helpTopic);

    // The control of the template with this number, or null.
    QWidget* GetDlgItem(int id) const;
    template <class T>
    T* Item(int id) const {
        return qobject_cast<T*>(GetDlgItem(id));
    }

    PageKind Kind() const { return m_kind; }
    const std::string& HelpTopic() const { return m_helpTopic; }
    // Opens the page's help topic.
    void OnHelp();

    // Called by the sheet: the first time the page is shown (dialog initialisation), each time
    // it becomes the current page (activation), and on Next or Finish (false stays on the page).
    virtual void OnInitDialog() {}
    virtual void OnSetActive() {}
    virtual bool OnWizardNext() { return true; }

protected:
    // Asks the sheet for a button set, posted: it takes effect once the activation is over.
    void PostWizardButtons(int buttons);
    // Adds one tooltip; when the control does not exist, failureMessage goes to the debug output.
    void AddTool(int id, const char* text, const char* failureMessage);
    // Shows a warning message box titled with the program's name; returns the button pressed.
    int WarningBox(const std::string& text);
    // Yes and No, titled with the program's name.
    int QuestionBox(const std::string& text);

    // The template's size: the sheet makes room for its largest page.
    QSize sizeHint() const override { return m_templateSize; }
    QSize minimumSizeHint() const override { return m_templateSize; }

    void initializePage() override;
    bool validatePage() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls(const resources::DialogTemplate& dialogTemplate);

    PageKind m_kind;
    std::string m_helpTopic;
    std::map<int, QWidget*> m_items;
    QSize m_templateSize;
    bool m_initialised = false;
};

// The help file beside the executable joined with a topic: "<dir>/Velmora.Chm::<topic>".
std::string HelpFileTopic(const std::string& topic);
