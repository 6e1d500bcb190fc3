#include "SlideShowTestSupport.h"

#include "platform/window/Messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace slideshowtest {
namespace {

std::string ColourText(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
    return text;
}

std::string FlatPresentation(const std::vector<std::uint32_t>& colours, std::optional<double> advanceSeconds, bool wide) {
    std::ostringstream xml;
    xml << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:styles/>
 <office:automatic-styles>
  <style:page-layout style:name="pmVelmora"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width=")" << (wide ? "33.867" : "25.4") << R"(cm" fo:page-height="19.05cm" style:print-orientation="landscape"/></style:page-layout>
)";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        xml << "  <style:style style:name=\"dp" << i << "\" style:family=\"drawing-page\"><style:drawing-page-properties"
            << " draw:background-size=\"full\" draw:fill=\"solid\" draw:fill-color=\"" << ColourText(colours[i]) << "\"";
        if (advanceSeconds) {
            const int whole = static_cast<int>(*advanceSeconds);
            const double fraction = *advanceSeconds - whole;
            char duration[64];
            std::snprintf(duration, sizeof duration, "PT00H%02dM%02d.%03dS", whole / 60, whole % 60,
                          static_cast<int>(fraction * 1000));
            xml << " presentation:transition-type=\"automatic\" presentation:duration=\"" << duration << "\"";
        }
        xml << "/></style:style>\n";
    }
    xml << R"( </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="pmVelmora"/></office:master-styles>
 <office:body><office:presentation>
)";
    for (std::size_t i = 0; i < colours.size(); ++i)
        xml << "  <draw:page draw:name=\"page" << i + 1 << "\" draw:style-name=\"dp" << i
            << "\" draw:master-page-name=\"Default\"/>\n";
    xml << " </office:presentation></office:body>\n</office:document>\n";
    return xml.str();
}

int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::filesystem::path BuildSolidDeck(const std::filesystem::path& folder, const std::string& fileName,
                                     const std::vector<std::uint32_t>& colours, std::optional<double> advanceSeconds,
                                     bool wide) {
    const std::filesystem::path target = folder / fileName;
    const std::filesystem::path stem = target.stem();
    const std::filesystem::path source = folder / (stem.string() + ".fodp");
    std::ofstream(source) << FlatPresentation(colours, advanceSeconds, wide);
    std::string extension = target.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (extension == "fodp") return source;
    // A profile of our own: a conversion must never meet an office of the user's.
    const std::string profile = "file://" + (folder / "deck-builder-profile").string();
    Run({"soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore", "--convert-to", extension,
         "--outdir", folder.string(), source.string()});
    std::error_code ec;
    return std::filesystem::exists(target, ec) ? target : std::filesystem::path();
}

std::filesystem::path BuildMediaDeck(const std::filesystem::path& folder, const std::string& fileName, MediaKind kind) {
    const std::filesystem::path target = folder / fileName;
    const std::filesystem::path stem = target.stem();
    const bool video = kind == MediaKind::Video;
    const std::filesystem::path media = folder / (stem.string() + (video ? ".mp4" : ".wav"));
    const std::vector<std::string> make =
        video ? std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc=size=320x240:rate=25", "-t", "10", "-c:v", "libx264", "-pix_fmt",
                                         "yuv420p", media.string()}
              : std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=440:duration=10", "-c:a", "pcm_s16le", media.string()};
    if (Run(make) != 0) return {};
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    const std::filesystem::path builder =
        std::filesystem::path(source ? source : ".") / "tests" / "slideshow" / "BuildMediaDeck.py";
    const std::filesystem::path package = folder / (stem.string() + ".odp");
    if (Run({"/usr/bin/python3", builder.string(), media.string(), video ? "video/mp4" : "audio/x-wav",
             package.string()}) != 0)
        return {};
    std::string extension = target.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    const std::string profile = "file://" + (folder / "deck-builder-profile").string();
    Run({"soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore", "--convert-to", extension,
         "--outdir", folder.string(), package.string()});
    std::error_code ec;
    return std::filesystem::exists(target, ec) ? target : std::filesystem::path();
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (condition()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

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
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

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
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = '\0';
    return Run({self, kHelperFlag, std::to_string(window), std::to_string(message)}) == 0;
}

void PostFromHelperProcessIfAsked(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != kHelperFlag) return;
    const unsigned long window = std::stoul(argv[2]);
    // The number as the test process has it: it registered its messages during static
    // initialisation, before its private display existed, this process with that display.
    const unsigned int message = static_cast<unsigned int>(std::stoul(argv[3]));
    std::exit(platform::PostMessage(window, message, 0, 0) ? 0 : 1);
}

namespace {
int ParentOf(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return 0;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    return parent;
}
}  // namespace

std::vector<int> OfficeProcessesOfThisTest() {
    std::vector<int> pids;
    const int self = getpid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "comm");
        std::string comm;
        std::getline(in, comm);
        if (comm != "soffice.bin" || !ProcessAlive(std::stoi(name))) continue;
        // Ours when this process is one of its ancestors.
        int pid = std::stoi(name);
        for (int depth = 0; depth < 8 && pid > 1; ++depth) {
            pid = ParentOf(pid);
            if (pid == self) {
                pids.push_back(std::stoi(name));
                break;
            }
        }
    }
    return pids;
}

UserOffice::UserOffice(const std::filesystem::path& profileFolder) {
    static int counter = 0;
    const std::string pipe = "velmora_test_user_office_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    std::vector<std::string> args = {"soffice", "-env:UserInstallation=file://" + profileFolder.string(), "--headless",
                                     "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
                                     "--accept=pipe,name=" + pipe + ";urp;"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t launcher = -1;
    const int rc = posix_spawnp(&launcher, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return;
    m_launcher = launcher;
    // A fresh profile makes the office restart itself once; the one that listens is the one.
    m_pipeFile = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + pipe;
    WaitFor([&] { return std::filesystem::exists(m_pipeFile); }, 120000);
    for (int pid : OfficeProcessesOfThisTest()) {
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
        std::string text((std::istreambuf_iterator<char>(cmdline)), {});
        if (text.find(pipe) != std::string::npos) m_office = pid;
    }
}

void UserOffice::Stop() {
    if (m_office > 0) {
        kill(m_office, SIGTERM);
        if (!WaitFor([&] { return !ProcessAlive(m_office); }, 20000)) kill(m_office, SIGKILL);
    }
    if (m_launcher > 0 && !WaitFor([&] { return waitpid(m_launcher, nullptr, WNOHANG) == m_launcher; }, 20000)) {
        kill(m_launcher, SIGKILL);
        waitpid(m_launcher, nullptr, 0);
    }
    std::error_code ec;
    if (!m_pipeFile.empty()) std::filesystem::remove(m_pipeFile, ec);
    m_office = m_launcher = 0;
}

bool ProcessAlive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace slideshowtest
