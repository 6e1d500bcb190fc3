#include "RecorderTestSupport.h"

#include "common/ContainerGlobals.h"
#include "common/RegisteredMessages.h"
#include "common/RecordingState.h"
#include "common/WorkFolder.h"
#include "platform/sync/ManualResetEvent.h"
#include "platform/window/Windows.h"
#include "recorder/Recorder.h"
#include "settings/RegSettings.h"
#include "support/MediaReaders.h"
#include "support/Wait.h"
#include "support/XSession.h"

#include <QCoreApplication>
#include <QPainter>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace recordertest {

// ---- the written file ----------------------------------------------------------------------

VideoFacts Probe(const std::string& path) {
    VideoFacts facts;
    const auto stream = testsupport::ProbeStream(path, "v:0");
    if (stream.empty()) return facts;
    auto number = [&](const char* key) {
        auto it = stream.find(key);
        return it == stream.end() ? 0LL : std::atoll(it->second.c_str());
    };
    facts.width = int(number("width"));
    facts.height = int(number("height"));
    facts.frames = number("nb_frames");
    if (auto it = stream.find("r_frame_rate"); it != stream.end()) facts.frameRate = it->second;
    if (auto it = stream.find("codec_name"); it != stream.end()) facts.codec = it->second;
    for (const testsupport::Packet& packet : testsupport::ProbePackets(path))
        facts.packets.push_back({packet.pts, packet.size});
    facts.ok = true;
    return facts;
}

QColor DecodedFrames::At(std::size_t frame, int x, int y) const {
    const std::uint8_t* p = frames.at(frame).data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return QColor(p[0], p[1], p[2]);
}

DecodedFrames Decode(const std::string& path, int width, int height, int frameRate) {
    DecodedFrames decoded;
    decoded.width = width;
    decoded.height = height;
    testsupport::DecodedVideo video = testsupport::DecodeVideo(path, width, height, {"rgb24", frameRate});
    if (video.run.exitCode != 0) return decoded;
    decoded.frames = std::move(video.frames);
    decoded.ok = true;
    return decoded;
}

bool Near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// ---- the container stand-in ------------------------------------------------------------------

ColourPane::ColourPane(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColourPane::SetColour(const QColor& colour) {
    m_colour = colour;
    update();
}

void ColourPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
}

class TestContainer::Target : public platform::MessageTarget {
public:
    Target(TestContainer* owner) : MessageTarget(owner->m_window), m_owner(owner) {}

protected:
    bool OnRegisteredMessage(unsigned int message, platform::WPARAM wParam, platform::LPARAM,
                             platform::LRESULT& result) override {
        if (message == UWM_RECORDER_ERROR) {
            m_owner->errors.push_back(int(std::intptr_t(wParam)));
        } else if (message == UWM_IS_SLIDESHOW_ENDED) {
            ++m_owner->passes;
            if (m_owner->onPass) m_owner->onPass(m_owner->passes);
        } else if (message == UWM_SLIDESHOWEND) {
            ++m_owner->slideShowEnds;
        } else {
            return false;
        }
        result = 1;
        return true;
    }

private:
    TestContainer* m_owner;
};

TestContainer::TestContainer(int videoWidth, int videoHeight) {
    constexpr int kStrip = 2 * 23;   // no toolbar published: twice the default button height
    m_window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    m_window->setFixedSize(videoWidth, videoHeight + kStrip);
    m_pane = new ColourPane(m_window);
    m_pane->setGeometry(0, 0, videoWidth, videoHeight);
    m_strip = new QWidget(m_window);
    m_strip->setGeometry(0, videoHeight, videoWidth, kStrip);
    m_strip->setAutoFillBackground(true);
    QPalette palette = m_strip->palette();
    palette.setColor(QPalette::Window, Qt::darkGray);
    m_strip->setPalette(palette);

    testsupport::XSession x;
    if (!x.Ok()) return;
    x.SetWmClass(xcb_window_t(m_window->winId()), kContainerWindowClass, kContainerWindowClass);

    m_pane->winId();
    m_window->move(64, 64);
    m_window->show();
    platform::SetWindowText(SlideShowHandle(), kSlideShowWindowTitle);
    m_target = std::make_unique<Target>(this);
    m_ok = true;
}

TestContainer::~TestContainer() {
    if (g_recording.g_hContainerWnd.load() == Handle()) g_recording.g_hContainerWnd.store(0);
    m_target.reset();
    delete m_window;
    QCoreApplication::processEvents();
}

platform::HWND TestContainer::Handle() const { return static_cast<platform::HWND>(m_window->winId()); }
platform::HWND TestContainer::SlideShowHandle() const { return static_cast<platform::HWND>(m_pane->winId()); }

bool TestContainer::WaitUntilShown(const QColor& colour, int timeoutMs) {
    testsupport::XSession x;
    if (!x.Ok()) return false;
    return testsupport::WaitFor(
        [&] {
            auto pane = x.Describe(xcb_window_t(SlideShowHandle()));
            std::uint32_t rgb = 0;
            return pane && pane->viewable &&
                   x.ScreenPixel(pane->x + pane->width / 2, pane->y + pane->height / 2, rgb) &&
                   Near(QColor(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff)), colour, 4);
        },
        std::chrono::milliseconds(timeoutMs));
}

void TestContainer::Publish(bool setPositioned) {
    g_recording.g_hContainerWnd.store(Handle());
    auto event = std::make_shared<platform::ManualResetEvent>(kDlgPositionedEventName);
    if (setPositioned) event->Set();
    g_recording.g_hDlgPositionedEvent.Set(std::move(event));
}

void TestContainer::SetPositioned() {
    if (auto event = g_recording.g_hDlgPositionedEvent.Get()) event->Set();
}

// ---- the fixture ---------------------------------------------------------------------------

void RecorderFixture::SetUp() {
    g_recording.Reset();
    m_temp = std::make_unique<testsupport::TempDir>();
    m_outputFolder = (m_temp->Path() / "out").string();
    fs::create_directories(m_outputFolder);
    setenv("VELMORA_REGISTRY", (m_temp->Path() / "registry.db").c_str(), 1);
    CRegSettings settings;
    settings.WriteString(kSectionFileProperties, "AVIFileName", m_outputFolder + "/talk.avi");
    settings.WriteNumber(kSectionAVSettings, "FrameRate", 5);
    settings.WriteNumber(kSectionAVSettings, "CaptureSound", 0);
    settings.WriteNumber(kSectionPPTSettings, "MouseCapture", 0);
    // Left over by an earlier test of this run (the work folder is this binary's own).
    std::error_code ec;
    for (const char* name : {"talk.avi", "~Record.avi"}) fs::remove_all(fs::path(WorkFolder()) / name, ec);
}

void RecorderFixture::TearDown() {
    g_recording.RecordingPaused.store(false);
    g_recording.RecordingActive.store(false);
    WaitForCaptureEnd(60000);
    CRecorder::ReleaseInstance();
    CRecorder::WaitForCaptureThreads(30000);
    g_recording.Reset();
    QCoreApplication::processEvents();
    m_temp.reset();
}

bool RecorderFixture::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    return testsupport::WaitFor(done, std::chrono::milliseconds(timeoutMs));
}

void RecorderFixture::Pump(int ms) { testsupport::RunEventsFor(std::chrono::milliseconds(ms)); }

bool RecorderFixture::WaitForCaptureEnd(int timeoutMs) {
    const bool ended = PumpUntil([] { return CRecorder::RunningCaptureThreads() == 0; }, timeoutMs);
    QCoreApplication::processEvents();   // the last posts of the thread
    return ended;
}

std::string RecorderFixture::SavedPath() const {
    CRegSettings settings;
    return settings.ReadString(kSectionFileProperties, "AVIFileName", "");
}

std::string RecorderFixture::WorkFolder() const { return GetRecordingFolder(m_outputFolder); }

}   // namespace recordertest
