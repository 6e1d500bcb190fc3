#include "wizard/DialogPage.h"

#include "platform/debug/DebugOutput.h"
#include "platform/help/HtmlHelp.h"
#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "resources/WizardArt.h"
#include "wizard/WizardPropSheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

using resources::ControlKind;

std::string HelpFileTopic(const std::string& topic) {
    return QCoreApplication::applicationDirPath().toStdString() + "/Velmora.Chm" + topic;
}

CDialogPage::CDialogPage(int dialogId, PageKind kind, int headerTitleId, int headerSubTitleId, std::string helpTopic)
    : m_kind(kind), m_helpTopic(std::move(helpTopic)) {
    if (kind == PageKind::Interior) {
        setTitle(QString::fromStdString(resources::LoadString(headerTitleId)));
        setSubTitle(QString::fromStdString(resources::LoadString(headerSubTitleId)));
        setPixmap(QWizard::LogoPixmap, QPixmap::fromImage(resources::LoadBitmap(resources::IDB_HEADER)));
    }
    if (const resources::DialogTemplate* t = resources::WizardDialogTemplate(dialogId)) BuildControls(*t);
}

void CDialogPage::BuildControls(const resources::DialogTemplate& dialogTemplate) {
    const QFont font = resources::DialogFont(dialogTemplate);
    setFont(font);
    QFont bold = font;
    bold.setBold(true);
    m_templateSize = resources::DialogUnitsToPixels(dialogTemplate.widthDlu, dialogTemplate.heightDlu, font);
    setMinimumSize(m_templateSize);

    QButtonGroup* group = nullptr;
    QLabel* pendingBuddy = nullptr;   // a label whose "&" gives the focus to the next control
    for (const resources::ControlTemplate& c : dialogTemplate.controls) {
        QWidget* w = nullptr;
        const QString text = QString::fromUtf8(c.text);
        switch (c.kind) {
        case ControlKind::Static:
        case ControlKind::Heading: {
            auto* label = new QLabel(text, this);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            if (c.kind == ControlKind::Heading) label->setFont(bold);
            w = label;
            break;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(text, this);
            edit->setReadOnly(c.style & resources::kStyleReadOnly);
            if (c.style & resources::kStyleNumber)
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
            w = edit;
            break;
        }
        case ControlKind::Button: w = new QPushButton(text, this); break;
        case ControlKind::CheckBox: w = new QCheckBox(text, this); break;
        case ControlKind::RadioButton: {
            auto* radio = new QRadioButton(text, this);
            // A group runs from a radio button marked as its start to the next such one.
            if (!group || (c.style & resources::kStyleGroup)) group = new QButtonGroup(this);
            group->addButton(radio);
            w = radio;
            break;
        }
        case ControlKind::DropList: {
            auto* list = new QComboBox(this);
            list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            for (const char* item : c.items) list->addItem(QString::fromUtf8(item));
            w = list;
            break;
        }
        case ControlKind::Icon: {
            auto* icon = new QLabel(this);
            icon->setPixmap(QPixmap::fromImage(resources::LoadIcon(c.iconId)));
            icon->setScaledContents(true);
            w = icon;
            break;
        }
        case ControlKind::Separator: {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            w = line;
            break;
        }
        }
        QRect r = resources::DialogUnitsToPixels(QRect(c.x, c.y, c.cx, c.cy), font);
        // Lists and edits keep the toolkit's own height, centred on the template's.
        if (c.kind == ControlKind::DropList || c.kind == ControlKind::Edit || c.kind == ControlKind::Button) {
            const int h = std::max(r.height(), w->sizeHint().height());
            r = QRect(r.x(), r.center().y() - h / 2, r.width(), h);
        }
        w->setGeometry(r);
        if (c.style & resources::kStyleHidden) w->hide();
        if (c.style & resources::kStyleDisabled) w->setEnabled(false);
        if (pendingBuddy && c.kind != ControlKind::Static) {
            pendingBuddy->setBuddy(w);
            pendingBuddy = nullptr;
        }
        if (c.kind == ControlKind::Static && text.contains('&')) pendingBuddy = static_cast<QLabel*>(w);
        if (c.id != resources::IDC_STATIC) m_items.emplace(c.id, w);
    }
}

QWidget* CDialogPage::GetDlgItem(int id) const {
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

void CDialogPage::OnHelp() {
    platform::help::HtmlHelp(this, HelpFileTopic(m_helpTopic), platform::help::HH_DISPLAY_TOPIC, 0);
}

void CDialogPage::PostWizardButtons(int buttons) {
    if (auto* sheet = dynamic_cast<CWizardPropSheet*>(wizard())) sheet->PostWizardButtons(buttons);
}

void CDialogPage::AddTool(int id, const char* text, const char* failureMessage) {
    QWidget* control = GetDlgItem(id);
    if (!control) {
        platform::OutputDebugString(failureMessage);
        return;
    }
    control->setToolTip(QString::fromUtf8(text));
}

int CDialogPage::WarningBox(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(resources::LoadString(resources::IDS_APP_TITLE)),
                    QString::fromStdString(text), QMessageBox::Ok, this);
    return box.exec();
}

int CDialogPage::QuestionBox(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(resources::LoadString(resources::IDS_APP_TITLE)),
                    QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, this);
    return box.exec();
}

void CDialogPage::initializePage() {
    // The sheet keeps each page's values while the user goes back and forth: the dialog is
    // initialised once, the first time the page is shown.
    if (m_initialised) return;
    m_initialised = true;
    OnInitDialog();
}

bool CDialogPage::validatePage() { return OnWizardNext(); }

void CDialogPage::paintEvent(QPaintEvent* event) {
    if (m_kind == PageKind::Exterior) {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        static const QImage watermark = resources::LoadBitmap(resources::IDB_WATERMARK);
        p.drawImage(rect(), watermark);
    }
    QWizardPage::paintEvent(event);
}

void CDialogPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        OnHelp();
        event->accept();
        return;
    }
    QWizardPage::keyPressEvent(event);
}
