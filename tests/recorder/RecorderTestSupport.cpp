#include "RecorderTestSupport.h"

#include "common/ContainerGlobals.h"
#include "common/RegisteredMessages.h"
#include "common/WaitDlgHandle.h"
#include "common/WorkFolder.h"
#include "platform/sync/ManualResetEvent.h"
#include "platform/window/Windows.h"
#include "recorder/Recorder.h"
#include "settings/RegSettings.h"

#include <QCoreApplication>
#include <QPainter>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After Qt and GoogleTest: Xlib's macros would clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace fs = std::filesystem;

namespace recordertest {

// ---- processes ---------------------------------------------------------------------------

ProcessResult Run(const std::vector<std::string>& args) {
    ProcessResult result;
    int out[2];
    if (pipe(out) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned == 0) {
        char buffer[65536];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, std::size_t(n));
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    return result;
}

// ---- the written file ----------------------------------------------------------------------

VideoFacts Probe(const std::string& path) {
    VideoFacts facts;
    ProcessResult stream = Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=width,height,r_frame_rate,codec_name,nb_frames", "-of", "default=nw=1", path});
    if (stream.exitCode != 0) return facts;
    std::istringstream lines(stream.output);
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "width") facts.width = std::atoi(value.c_str());
        if (key == "height") facts.height = std::atoi(value.c_str());
        if (key == "r_frame_rate") facts.frameRate = value;
        if (key == "codec_name") facts.codec = value;
        if (key == "nb_frames") facts.frames = std::atoll(value.c_str());
    }
    ProcessResult packets = Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "packet=pts,size", "-of", "csv=p=0", path});
    if (packets.exitCode != 0) return facts;
    std::istringstream rows(packets.output);
    for (std::string row; std::getline(rows, row);) {
        auto comma = row.find(',');
        if (comma == std::string::npos) continue;
        facts.packets.push_back({std::atoll(row.substr(0, comma).c_str()), std::atoll(row.substr(comma + 1).c_str())});
    }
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
    ProcessResult run = Run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-an", "-fps_mode", "cfr", "-r",
                             std::to_string(frameRate), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (run.exitCode != 0) return decoded;
    const std::size_t frameBytes = std::size_t(width) * std::size_t(height) * 3;
    for (std::size_t offset = 0; offset + frameBytes <= run.output.size(); offset += frameBytes)
        decoded.frames.emplace_back(run.output.begin() + std::ptrdiff_t(offset),
                                    run.output.begin() + std::ptrdiff_t(offset + frameBytes));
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
    bool OnRegisteredMessage(unsigned int message, platform::WPARAM wParam, platform::LPARAM, platform::LRESULT& result) override {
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

    const auto window = static_cast<::Window>(m_window->winId());
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XClassHint hint;
    std::string name = kContainerWindowClass;
    hint.res_name = name.data();
    hint.res_class = name.data();
    XSetClassHint(display, window, &hint);
    XSync(display, False);
    XCloseDisplay(display);

    m_pane->winId();
    m_window->move(64, 64);
    m_window->show();
    platform::SetWindowText(SlideShowHandle(), kSlideShowWindowTitle);
    m_target = std::make_unique<Target>(this);
    m_ok = true;
}

TestContainer::~TestContainer() {
    if (g_hContainerWnd.load() == Handle()) g_hContainerWnd.store(0);
    m_target.reset();
    delete m_window;
    QCoreApplication::processEvents();
}

platform::HWND TestContainer::Handle() const { return static_cast<platform::HWND>(m_window->winId()); }
platform::HWND TestContainer::SlideShowHandle() const { return static_cast<platform::HWND>(m_pane->winId()); }

bool TestContainer::WaitUntilShown(const QColor& colour, int timeoutMs) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    bool shown = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        int x = 0, y = 0;
        ::Window child = 0;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, ::Window(SlideShowHandle()), &attributes) &&
            attributes.map_state == IsViewable &&
            XTranslateCoordinates(display, ::Window(SlideShowHandle()), DefaultRootWindow(display), m_pane->width() / 2,
                                  m_pane->height() / 2, &x, &y, &child)) {
            if (XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap)) {
                unsigned long pixel = XGetPixel(image, 0, 0);
                XDestroyImage(image);
                shown = Near(QColor(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)), colour, 4);
            }
        }
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
    return shown;
}

void TestContainer::Publish(bool setPositioned) {
    g_hContainerWnd.store(Handle());
    auto event = std::make_shared<platform::ManualResetEvent>(kDlgPositionedEventName);
    if (setPositioned) event->Set();
    g_hDlgPositionedEvent.Set(std::move(event));
}

void TestContainer::SetPositioned() {
    if (auto event = g_hDlgPositionedEvent.Get()) event->Set();
}

// ---- the fixture ---------------------------------------------------------------------------

namespace {

void ResetRecordingState() {
    RecordingActive.store(0);
    RecordingPaused.store(0);
    CaptureFinished.store(0);
    AudioMode.store(0);
    CurrentFrameRate.store(0);
    CurrentQuality.store(0);
    CaptureFrameRate.store(0);
    g_hContainerWnd.store(0);
    g_hWaitDlg.store(0);
    g_pContainerToolBar.store(nullptr);
    g_hDlgPositionedEvent.Close();
}

}  // namespace

void RecorderFixture::SetUp() {
    ResetRecordingState();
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
    RecordingPaused.store(0);
    RecordingActive.store(0);
    WaitForCaptureEnd(60000);
    CRecorder::ReleaseInstance();
    CRecorder::WaitForCaptureThreads(30000);
    ResetRecordingState();
    QCoreApplication::processEvents();
    m_temp.reset();
}

bool RecorderFixture::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void RecorderFixture::Pump(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpUntil([until] { return std::chrono::steady_clock::now() >= until; }, ms + 1000);
}

bool RecorderFixture::WaitForCaptureEnd(int timeoutMs) {
    const bool ended = PumpUntil([] { return CRecorder::RunningCaptureThreads() == 0; }, timeoutMs);
    QCoreApplication::processEvents();   // the last posts of the thread
    return ended;
}

std::string RecorderFixture::SavedPath() const {
    CRegSettings settings;
    return settings.ReadString(kSectionFileProperties, "AVIFileName", "");
}

std::string RecorderFixture::WorkFolder() const { return GetWorkFolder(m_outputFolder); }

}  // namespace recordertest
