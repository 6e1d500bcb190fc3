#pragma once
// What the recorder tests share: a stand-in container window (the class, the slide show child,
// the messages the capture thread sends it), a fixture that resets the recording state, and
// what the readers of tests/support find in the written file.

#include "platform/window/Messages.h"
#include "platform/window/WindowHandle.h"
#include "support/TempDir.h"

#include <QColor>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace recordertest {

// ---- the written file ----------------------------------------------------------------------

struct VideoPacket {
    std::int64_t position = 0;   // pts in frames
    std::int64_t size = 0;       // 0: an empty chunk (repeat or skipped position)
};
struct VideoFacts {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::string frameRate;   // r_frame_rate, e.g. "5/1"
    std::string codec;
    std::int64_t frames = 0;   // positions in the stream header, repeats and skips included
    // ffprobe lists only the stored pictures: empty chunks (repeats, skipped positions) are
    // not among them.
    std::vector<VideoPacket> packets;
    // Positions the stream covers.
    std::int64_t Length() const { return std::max(frames, packets.empty() ? 0 : packets.back().position + 1); }
};
VideoFacts Probe(const std::string& path);

// One RGB picture per stream position (repeats show the previous picture), decoded by ffmpeg.
struct DecodedFrames {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint8_t>> frames;   // RGB24, top-down
    QColor At(std::size_t frame, int x, int y) const;
};
DecodedFrames Decode(const std::string& path, int width, int height, int frameRate);

bool Near(const QColor& a, const QColor& b, int tolerance = 40);

// ---- the container stand-in ------------------------------------------------------------------

// A solid colour, painted by Qt into a native child window.
class ColourPane : public QWidget {
public:
    explicit ColourPane(QWidget* parent);
    void SetColour(const QColor& colour);
    QColor Colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_colour = Qt::red;
};

// A top-level window of class "PPTContainerDlgClass" whose client area holds the slide show
// child ("Velmora - SlideShow ActiveX", video size, at 0,0) above a strip of twice the default
// button height, as the real container lays them out. Answers the capture thread's messages.
class TestContainer {
public:
    TestContainer(int videoWidth, int videoHeight);
    ~TestContainer();

    bool Ok() const { return m_ok; }
    platform::HWND Handle() const;
    platform::HWND SlideShowHandle() const;
    ColourPane& Pane() { return *m_pane; }
    QWidget& Widget() { return *m_window; }

    // The pane's colour on the screen (read back from the X server), after Qt painted it.
    bool WaitUntilShown(const QColor& colour, int timeoutMs = 20000);

    // Publishes the handle and the positioned event; setPositioned false leaves it unset.
    void Publish(bool setPositioned = true);
    void SetPositioned();

    // What the capture thread sent.
    std::vector<int> errors;   // UWM_RECORDER_ERROR codes
    int passes = 0;            // UWM_IS_SLIDESHOW_ENDED posts
    int slideShowEnds = 0;     // UWM_SLIDESHOWEND posts
    std::function<void(int pass)> onPass;

private:
    class Target;
    bool m_ok = false;
    QWidget* m_window = nullptr;
    ColourPane* m_pane = nullptr;
    QWidget* m_strip = nullptr;
    std::unique_ptr<Target> m_target;
};

// ---- the fixture ---------------------------------------------------------------------------

// Fresh recording state for each test, the settings of a small recording, and the end of
// whatever capture a test started.
class RecorderFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the event loop until done() or the time-out; true when done.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 60000);
    // Runs the event loop for about ms milliseconds.
    void Pump(int ms);
    // Waits for the capture thread to end (it keeps the event loop running for its messages).
    bool WaitForCaptureEnd(int timeoutMs = 60000);

    std::string SavedPath() const;    // "AVIFileName" as the save step left it
    std::string WorkFolder() const;   // the running program's private recording folder

    std::unique_ptr<testsupport::TempDir> m_temp;
    std::string m_outputFolder;   // folder of the initial "AVIFileName" (in m_temp)
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

public:
    static constexpr int kWidthForHelpers = kWidth;
    static constexpr int kHeightForHelpers = kHeight;
};

// This binary run as the program that a test kills while it records (KilledRecordingTest.cpp):
// set in the helper's environment; its main then runs RecordUntilKilled instead of the tests.
inline constexpr const char* kKillHelperVariable = "VELMORA_RECORDER_KILLED_HELPER";
int RecordUntilKilled();

}   // namespace recordertest
