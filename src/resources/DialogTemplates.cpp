#include "resources/DialogTemplates.h"

#include "resources/Resources.h"

#include <QFontMetrics>
#include <QGuiApplication>

namespace resources {

const DialogTemplate& ContainerDialogTemplate() {
    static const DialogTemplate t{IDD_PPTCONTAINER_DIALOG, 526, 350, "Press ESC key to finish.", "PPTContainerDlgClass", 8};
    return t;
}

QFont DialogFont(const DialogTemplate& dialogTemplate) {
    QFont font = QGuiApplication::font();
    font.setPointSize(dialogTemplate.fontPointSize);
    return font;
}

QSize DialogBaseUnits(const QFont& font) {
    QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    const int cx = (letters / 26 + 1) / 2;   // the average over 52 letters, rounded
    return QSize(cx, metrics.height());
}

QSize DialogUnitsToPixels(int xDlu, int yDlu, const QFont& font) {
    const QSize base = DialogBaseUnits(font);
    return QSize(xDlu * base.width() / 4, yDlu * base.height() / 8);
}

}  // namespace resources
