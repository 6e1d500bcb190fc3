#include "SlideShowTestSupport.h"

#include "platform/window/Messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace slideshowtest {
MessageBoxWatcher::MessageBoxWatcher() : m_timer(new QTimer(this)) {
    connect(m_timer, &QTimer::timeout, this, [this] { Poll(); });
    m_timer->start(50);
}

MessageBoxWatcher::~MessageBoxWatcher() = default;

void MessageBoxWatcher::Poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible() || box->property("velmoraTestSeen").toBool()) continue;
        box->setProperty("velmoraTestSeen", true);
        m_boxes.push_back({box->windowTitle(), box->text(), box->icon() == QMessageBox::Warning});
        box->done(QMessageBox::Ok);
    }
}

std::vector<std::string> MessageBoxWatcher::Texts() const {
    std::vector<std::string> texts;
    for (const Box& b : m_boxes) texts.push_back(b.text.toStdString());
    return texts;
}

ModalScript::ModalScript(std::function<void()> onStuck) : m_onStuck(std::move(onStuck)), m_timer(new QTimer(this)) {
    connect(m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

ModalScript::~ModalScript() = default;

ModalScript& ModalScript::Then(std::string what, std::function<bool()> condition, std::function<void()> action,
                               int timeoutMs) {
    m_steps.push_back({std::move(what), std::move(condition), std::move(action), timeoutMs});
    return *this;
}

namespace {
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}   // namespace

void ModalScript::Start() {
    m_stepStartMs = NowMs();
    m_timer->start(20);
}

void ModalScript::Tick() {
    if (Finished()) {
        m_timer->stop();
        return;
    }
    Step& step = m_steps[m_next];
    if (step.condition()) {
        ++m_next;
        m_stepStartMs = NowMs();
        // A step may run a nested modal loop; the timer keeps ticking inside it.
        step.action();
        return;
    }
    if (NowMs() - m_stepStartMs > step.timeoutMs) {
        ADD_FAILURE() << "step did not come: " << step.what;
        m_timer->stop();
        m_next = m_steps.size();
        if (m_onStuck) m_onStuck();
    }
}

namespace {
constexpr const char* kHelperFlag = "--velmora-post-message";
}

bool PostFromAnotherProcess(unsigned long window, unsigned int message) {
    return testsupport::Run(
               {testsupport::SelfExecutable(), kHelperFlag, std::to_string(window), std::to_string(message)})
               .exitCode == 0;
}

void PostFromHelperProcessIfAsked(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != kHelperFlag) return;
    const unsigned long window = std::stoul(argv[2]);
    // The number as the test process has it: it registered its messages during static
    // initialisation, before its private display existed, this process with that display.
    const unsigned int message = static_cast<unsigned int>(std::stoul(argv[3]));
    std::exit(platform::PostMessage(window, message, 0, 0) ? 0 : 1);
}

}   // namespace slideshowtest
