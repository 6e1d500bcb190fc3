#pragma once
// What the container's tests share: decks of solid-coloured slides built with a real LibreOffice,
// a watcher that reads and dismisses the program's message boxes, waiting with a time-out while
// Qt's events run, and a helper process that posts a registered message as another program would.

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

// A deck whose slides are each filled with one colour (0xRRGGBB), converted by LibreOffice to
// the format of fileName's extension (.pptx, .ppt, .odp). advanceSeconds: "advance after" timing
// on every slide. 4:3 pages, or 16:9 when wide. Empty path on failure. The office that converts
// uses the profile folder folder/"deck-builder-profile" (left there, initialised).
std::filesystem::path BuildSolidDeck(const std::filesystem::path& folder, const std::string& fileName,
                                     const std::vector<std::uint32_t>& colours,
                                     std::optional<double> advanceSeconds = std::nullopt, bool wide = false);

// A one-slide 4:3 .pptx (background 0x2080E0) with a media file embedded in the middle half of
// the slide, made by ffmpeg: a moving test picture (video) or a tone (sound). Empty on failure.
enum class MediaKind { Video, Sound };
std::filesystem::path BuildMediaDeck(const std::filesystem::path& folder, const std::string& fileName, MediaKind kind);

// Runs Qt's events until condition holds or timeoutMs passed; returns the condition.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 60000);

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
    ModalScript& Do(std::string what, std::function<void()> action) { return Then(std::move(what), [] { return true; }, std::move(action)); }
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

// An office of "the user's": started as a person would (headless, listening on a pipe, its own
// profile), not through our automation server. Ended when the object goes.
class UserOffice {
public:
    explicit UserOffice(const std::filesystem::path& profileFolder);
    ~UserOffice() { Stop(); }
    UserOffice(const UserOffice&) = delete;
    UserOffice& operator=(const UserOffice&) = delete;
    int Pid() const { return m_office; }   // its soffice.bin once it runs for good; 0 on failure
    void Stop();

private:
    int m_launcher = 0;   // oosplash, our child
    int m_office = 0;
    std::string m_pipeFile;
};

// Office processes (soffice.bin) whose command line names one of our private profiles.
std::vector<int> OfficeProcessesOfThisTest();
bool ProcessAlive(int pid);

}  // namespace slideshowtest
