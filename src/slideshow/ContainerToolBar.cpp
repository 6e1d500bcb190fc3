#include "slideshow/ContainerToolBar.h"

#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "resources/ToolBarImages.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>

namespace {
constexpr int kButtonBorder = 7;   // a button is its image plus 7 pixels each way
}

CContainerToolBar::CContainerToolBar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("ContainerToolBar"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setContentsMargins(0, 0, 0, 0);
    setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 0px; }"));
    setAutoFillBackground(true);
}

bool CContainerToolBar::LoadToolBar(const CommandHandler& onCommand) {
    const QImage strip = resources::LoadToolBarBitmap();
    if (strip.isNull()) return false;
    const QSize imageSize(resources::kToolBarImageWidth, resources::kToolBarImageHeight);
    m_buttonSize = imageSize + QSize(kButtonBorder, kButtonBorder);
    setIconSize(imageSize);

    struct Item {
        int id;
        int image;   // -1: separator
    };
    const Item items[] = {{resources::ID_BTN_PLAY, resources::ImagePlay},
                          {resources::ID_BTN_PAUSE, resources::ImagePause},
                          {resources::ID_BTN_STOP, resources::ImageStop},
                          {0, -1},
                          {resources::ID_BTN_NEXTSLIDE, resources::ImageNextSlide}};
    for (const Item& item : items) {
        if (item.image < 0) {
            addSeparator();
            continue;
        }
        const QImage image = strip.copy(item.image * imageSize.width(), 0, imageSize.width(), imageSize.height());
        QAction* action =
            addAction(QIcon(QPixmap::fromImage(image)), QString::fromStdString(resources::LoadString(item.id)));
        action->setToolTip(action->text());
        const int id = item.id;
        connect(action, &QAction::triggered, this, [onCommand, id] {
            if (onCommand) onCommand(id);
        });
        if (QWidget* button = widgetForAction(action)) {
            button->setFixedSize(m_buttonSize);
            button->setFocusPolicy(Qt::NoFocus);
            button->setObjectName(QStringLiteral("ToolButton%1").arg(id));
        }
        m_actions[id] = action;
    }
    setFixedSize(MaximumLayoutSize());
    return true;
}

void CContainerToolBar::EnableButton(int commandId, bool enable) {
    if (auto it = m_actions.find(commandId); it != m_actions.end()) it->second->setEnabled(enable);
}

bool CContainerToolBar::IsButtonEnabled(int commandId) const {
    auto it = m_actions.find(commandId);
    return it != m_actions.end() && it->second->isEnabled();
}

void CContainerToolBar::ClickButton(int commandId) {
    if (auto it = m_actions.find(commandId); it != m_actions.end() && it->second->isEnabled()) it->second->trigger();
}

QSize CContainerToolBar::MaximumLayoutSize() const {
    // Buttons side by side plus the separator, exactly one button high.
    int width = 0;
    for (QAction* action : actions()) {
        QWidget* w = widgetForAction(action);
        width += action->isSeparator() ? (w ? w->sizeHint().width() : 6) : m_buttonSize.width();
    }
    return QSize(width, m_buttonSize.height());
}

QPoint CContainerToolBar::ButtonCentre(int commandId) const {
    auto it = m_actions.find(commandId);
    if (it == m_actions.end()) return {};
    QWidget* button = widgetForAction(it->second);
    return button ? button->mapToGlobal(button->rect().center()) : QPoint();
}
