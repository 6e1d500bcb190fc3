#include "wizard/WelcomePage.h"

#include "resources/StringTable.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
QLabel* Text(int id) {
    auto* label = new QLabel(QString::fromStdString(resources::LoadString(id)));
    label->setWordWrap(true);
    return label;
}
}  // namespace

CWelcomePage::CWelcomePage() {
    auto* layout = new QVBoxLayout(this);
    QLabel* title = Text(103);
    QFont titleFont("Verdana", 12, QFont::Bold);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addWidget(Text(104));
    layout->addWidget(Text(105));
    layout->addStretch();
    QLabel* version = Text(106);
    QFont versionFont = version->font();
    versionFont.setWeight(QFont::Bold);
    version->setFont(versionFont);
    layout->addWidget(version);
}
