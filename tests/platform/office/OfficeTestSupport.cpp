#include "OfficeTestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iomanip>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace officetest {

using namespace platform::com;

// ---- decks ----

void WriteColourDeck(const fs::path& path, const std::vector<std::uint32_t>& colours, int advanceSeconds) {
    std::ostringstream styles;
    std::ostringstream pages;
    for (size_t i = 0; i < colours.size(); ++i) {
        styles << "<style:style style:name=\"dp" << i << "\" style:family=\"drawing-page\">"
               << "<style:drawing-page-properties draw:background-size=\"full\" draw:fill=\"solid\" draw:fill-color=\"#"
               << std::hex << std::setw(6) << std::setfill('0') << colours[i] << std::dec << "\"";
        if (advanceSeconds > 0)
            styles << " presentation:transition-type=\"automatic\" presentation:duration=\"PT00H00M" << std::setw(2)
                   << advanceSeconds << "S\"";
        styles << "/></style:style>\n";
        pages << "<draw:page draw:name=\"Slide" << i + 1 << "\" draw:style-name=\"dp" << i
              << "\" draw:master-page-name=\"Default\"/>\n";
    }
    std::ofstream out(path);
    out << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:automatic-styles>
<style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="28cm" fo:page-height="21cm" style:print-orientation="landscape"/></style:page-layout>
)" << styles.str()
        << R"(</office:automatic-styles>
<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
<office:body><office:presentation>
)" << pages.str()
        << "</office:presentation></office:body>\n</office:document>\n";
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<fs::path> ConvertDecks(const std::vector<fs::path>& inputs, const std::string& format,
                                   const fs::path& outDir) {
    fs::path profile = outDir / ".convert-profile";
    std::vector<std::string> args = {"/usr/lib/libreoffice/program/soffice",
                                     "-env:UserInstallation=file://" + profile.string(),
                                     "--headless", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
                                     "--convert-to", format, "--outdir", outDir.string()};
    for (const auto& input : inputs) args.push_back(input.string());
    int status = RunProgram(args, std::chrono::seconds(180));
    std::error_code ec;
    fs::remove_all(profile, ec);
    if (status != 0) throw std::runtime_error("the conversion to " + format + " failed");
    std::vector<fs::path> outputs;
    for (const auto& input : inputs) {
        fs::path output = outDir / input.filename().replace_extension("." + format);
        if (!fs::exists(output)) throw std::runtime_error("no " + output.string());
        outputs.push_back(output);
    }
    return outputs;
}

// ---- events ----

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void RunEventsFor(std::chrono::milliseconds time) {
    auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

HRESULT RecordingSink::QueryInterface(const IID& riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG RecordingSink::Release() {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT RecordingSink::Invoke(DISPID member, const IID& riid, LCID, std::uint16_t, DISPPARAMS* params, VARIANT*,
                              EXCEPINFO*, unsigned int*) {
    std::lock_guard lock(m_mutex);
    if (riid != IID_NULL) return E_INVALIDARG;
    m_counts[member]++;
    m_threads.push_back(std::this_thread::get_id());
    m_lastArgumentObject = params && params->cArgs == 1 && params->rgvarg[0].vt == VT_DISPATCH &&
                           params->rgvarg[0].pdispVal != nullptr;
    return S_OK;
}

int RecordingSink::Count(DISPID member) const {
    std::lock_guard lock(m_mutex);
    auto it = m_counts.find(member);
    return it == m_counts.end() ? 0 : it->second;
}

bool RecordingSink::AllOnThread(std::thread::id thread) const {
    std::lock_guard lock(m_mutex);
    for (auto id : m_threads)
        if (id != thread) return false;
    return true;
}

// ---- X display ----

namespace {

struct Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = 0;
    Connection() {
        if (!xcb_connection_has_error(c)) root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    ~Connection() { xcb_disconnect(c); }
    bool Ok() const { return root != 0; }
};

std::string ClassOf(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    std::string text;
    if (reply) text.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return text;
}

xcb_window_t FindByClass(xcb_connection_t* c, xcb_window_t w, const std::string& wanted, int depth) {
    std::string cls = ClassOf(c, w);
    if (!cls.empty()) {
        std::string instance = cls.substr(0, cls.find('\0'));
        std::string klass = cls.find('\0') == std::string::npos ? "" : cls.substr(cls.find('\0') + 1);
        if (!klass.empty() && klass.back() == '\0') klass.pop_back();
        if (instance == wanted || klass == wanted) return w;
    }
    if (depth > 4) return 0;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!tree) return 0;
    xcb_window_t found = 0;
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = FindByClass(c, children[i], wanted, depth + 1);
    std::free(tree);
    return found;
}

std::optional<ScreenWindow> Describe(Connection& x, xcb_window_t w) {
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, w), nullptr);
    if (!geometry) return std::nullopt;
    ScreenWindow result;
    result.id = w;
    result.width = geometry->width;
    result.height = geometry->height;
    std::free(geometry);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, w, x.root, 0, 0), nullptr);
    if (origin) {
        result.x = origin->dst_x;
        result.y = origin->dst_y;
    }
    std::free(origin);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, w), nullptr);
    result.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return result;
}

}  // namespace

std::optional<ScreenWindow> FindWindowByClass(const std::string& windowClass) {
    Connection x;
    if (!x.Ok()) return std::nullopt;
    xcb_window_t w = FindByClass(x.c, x.root, windowClass, 0);
    if (!w) return std::nullopt;
    return Describe(x, w);
}

std::optional<ScreenWindow> DescribeWindow(unsigned long id) {
    Connection x;
    if (!x.Ok()) return std::nullopt;
    return Describe(x, xcb_window_t(id));
}

std::optional<std::uint32_t> CentreColour(const ScreenWindow& window) {
    Connection x;
    if (!x.Ok() || window.width < 10 || window.height < 10) return std::nullopt;
    const int size = 8;
    int cx = window.x + window.width / 2 - size / 2;
    int cy = window.y + window.height / 2 - size / 2;
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        x.c, xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root, std::int16_t(cx), std::int16_t(cy), size, size, ~0u),
        nullptr);
    if (!image) return std::nullopt;
    const std::uint8_t* data = xcb_get_image_data(image);
    int length = xcb_get_image_data_length(image);
    std::uint64_t r = 0, g = 0, b = 0;
    int n = 0;
    for (int i = 0; i + 3 < length; i += 4, ++n) {   // 32 bits per pixel, BGRX
        b += data[i];
        g += data[i + 1];
        r += data[i + 2];
    }
    std::free(image);
    if (n == 0) return std::nullopt;
    return std::uint32_t(((r / n) << 16) | ((g / n) << 8) | (b / n));
}

bool ColourNear(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

bool WaitForColour(const std::string& windowClass, std::uint32_t colour, std::chrono::milliseconds timeout) {
    return WaitFor(
        [&] {
            auto window = FindWindowByClass(windowClass);
            if (!window || !window->viewable) return false;
            auto seen = CentreColour(*window);
            return seen && ColourNear(*seen, colour);
        },
        timeout);
}

std::string DescribeScreen(const std::string& windowClass) {
    auto window = FindWindowByClass(windowClass);
    if (!window) return "no window of class " + windowClass;
    std::ostringstream text;
    text << "window 0x" << std::hex << window->id << std::dec << " at " << window->x << "," << window->y << " size "
         << window->width << "x" << window->height << (window->viewable ? " viewable" : " not viewable");
    if (auto colour = CentreColour(*window))
        text << ", centre colour #" << std::hex << std::setw(6) << std::setfill('0') << *colour;
    return text.str();
}

unsigned long FocusedWindow() {
    Connection x;
    if (!x.Ok()) return 0;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr);
    unsigned long focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
}

bool WaitForActiveWindow(unsigned long window, std::chrono::milliseconds timeout) {
    return WaitFor(
        [window] {
            Connection x;
            if (!x.Ok()) return false;
            const char* name = "_NET_ACTIVE_WINDOW";
            xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(x.c, xcb_intern_atom(x.c, 1, std::strlen(name), name), nullptr);
            if (!atom) return false;
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                x.c, xcb_get_property(x.c, 0, x.root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            std::free(atom);
            bool active = reply && xcb_get_property_value_length(reply) == 4 &&
                          *static_cast<xcb_window_t*>(xcb_get_property_value(reply)) == window;
            std::free(reply);
            return active;
        },
        timeout);
}

HostWindow::HostWindow(int width, int height) {
    auto* c = xcb_connect(nullptr, nullptr);
    m_connection = c;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    m_root = screen->root;
    m_window = xcb_generate_id(c);
    std::uint32_t values[] = {screen->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, std::uint16_t(width), std::uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const char cls[] = "velmora-test-host\0VelmoraTestHost";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof cls, cls);
    xcb_map_window(c, m_window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

HostWindow::~HostWindow() {
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    xcb_destroy_window(c, m_window);
    xcb_flush(c);
    xcb_disconnect(c);
}

void HostWindow::TakeIn(unsigned long child, int width, int height) {
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    // Withdraw it first: the window manager lets go of an unmapped window by handing it back to
    // the root; reparenting before then would race that.
    xcb_unmap_window(c, xcb_window_t(child));
    for (int i = 0; i < 150; ++i) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(child)), nullptr);
        bool released = tree && tree->parent == m_root;
        std::free(tree);
        if (released) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_reparent_window(c, xcb_window_t(child), m_window, 0, 0);
    std::uint32_t geometry[] = {0, 0, std::uint32_t(width), std::uint32_t(height)};
    xcb_configure_window(c, xcb_window_t(child),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         geometry);
    xcb_map_window(c, xcb_window_t(child));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void HostWindow::Resize(unsigned long child, int width, int height) {
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    std::uint32_t size[] = {std::uint32_t(width), std::uint32_t(height)};
    xcb_configure_window(c, xcb_window_t(child), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void HostWindow::HandBack(unsigned long child) {
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    xcb_unmap_window(c, xcb_window_t(child));
    xcb_reparent_window(c, xcb_window_t(child), m_root, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// ---- processes ----

namespace {
// A process may end while its files are read: no stream (it would throw), no error.
std::string ReadProcFile(const fs::path& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}
}  // namespace

std::vector<pid_t> OfficeProcessesWith(const std::string& needle) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = ReadProcFile(entry.path() / "cmdline");
        std::string comm = ReadProcFile(entry.path() / "comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if ((comm == "soffice.bin" || comm == "oosplash") && cmdline.find(needle) != std::string::npos &&
            ProcessRuns(pid_t(std::stoi(name))))
            found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

bool ProcessRuns(pid_t pid) {
    std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void EndProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 250; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int RunProgram(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    pid_t pid = Spawn(args);
    if (pid <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

fs::path RealDecks() {
    if (const char* folder = std::getenv("VELMORA_TEST_DECKS")) return folder;
    if (const char* source = std::getenv("VELMORA_SOURCE_DIR")) {
        fs::path candidate = fs::path(source).parent_path() / "shared/testdata/decks";
        if (fs::is_directory(candidate)) return candidate;
    }
    return "/work/shared/testdata/decks";
}

}  // namespace officetest
