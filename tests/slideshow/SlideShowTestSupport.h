#pragma once
// What the container's tests share beyond tests/support: a watcher that reads and dismisses the
// program's message boxes, a script of steps inside a modal loop, and a helper process that
// posts a registered message as another program would.

#include "support/Office.h"
#include "support/Process.h"
#include "support/Wait.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace slideshowtest {

using testsupport::BuildMediaDeck;
using testsupport::BuildSolidDeck;
using testsupport::MediaKind;
using testsupport::OfficeProcessesOfThisTest;
using testsupport::ProcessRuns;
using testsupport::UserOffice;
using testsupport::WaitFor;

// Reads every message box that opens while it lives and dismisses it (OK).
class MessageBoxWatcher : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        bool warning = false;
    };
    MessageBoxWatcher();
    ~MessageBoxWatcher() override;
    const std::vector<Box>& Boxes() const { return m_boxes; }
    std::vector<std::string> Texts() const;

private:
    void Poll();
    QTimer* m_timer;
    std::vector<Box> m_boxes;
};

// Runs steps inside a modal loop: each step waits for its condition (polled), then acts. When a
// step's condition does not come within its time-out, the test fails and onStuck runs (it should
// close the dialog), so a test never hangs.
class ModalScript : public QObject {
public:
    explicit ModalScript(std::function<void()> onStuck);
    ~ModalScript() override;
    ModalScript& Then(std::string what, std::function<bool()> condition, std::function<void()> action,
                      int timeoutMs = 90000);
    ModalScript& Do(std::string what, std::function<void()> action) {
        return Then(
            std::move(what), [] { return true; }, std::move(action));
    }
    void Start();
    bool Finished() const { return m_next >= m_steps.size(); }

private:
    struct Step {
        std::string what;
        std::function<bool()> condition;
        std::function<void()> action;
        int timeoutMs;
    };
    void Tick();
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    std::int64_t m_stepStartMs = 0;
    std::function<void()> m_onStuck;
    QTimer* m_timer;
};

// Runs this test binary again as a separate process that posts one registered message to a window
// (see PostFromHelperProcessIfAsked) and waits for it to end. True when it posted.
bool PostFromAnotherProcess(unsigned long window, unsigned int message);
// Call first thing in main: when this process is such a helper, it posts and exits.
void PostFromHelperProcessIfAsked(int argc, char** argv);

}   // namespace slideshowtest
