#pragma once
// Toolbar 148 of the slide show container: Play, Pause, Stop, a separator, Next slide; 16 by 16
// images, flat, fixed size, with tool tips. Each button runs its command id through the handler
// given at creation.
// Thread-safety: main thread only (a Qt widget). Workers read the button height through the
// value the container publishes (g_pContainerToolBar).

#include <QSize>
#include <QToolBar>

#include <functional>
#include <map>

class QAction;

class CContainerToolBar : public QToolBar {
public:
    using CommandHandler = std::function<void(int commandId)>;

    explicit CContainerToolBar(QWidget* parent);

    // Loads toolbar resource 148 (buttons, images, tool tips). False when its images are missing.
    bool LoadToolBar(const CommandHandler& onCommand);

    void EnableButton(int commandId, bool enable);
    bool IsButtonEnabled(int commandId) const;
    // Runs a button's command as a click does (when the button is enabled).
    void ClickButton(int commandId);

    // Size of one button (image plus the platform's 7 pixel border each way).
    QSize ButtonSize() const { return m_buttonSize; }
    // The toolbar's own fixed size, the size the container lays it out with.
    QSize MaximumLayoutSize() const;
    // Screen rectangle of a button's centre, for tests that click it.
    QPoint ButtonCentre(int commandId) const;

private:
    QSize m_buttonSize;
    std::map<int, QAction*> m_actions;
};
