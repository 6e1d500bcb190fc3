#include "platform/help/HtmlHelp.h"

#include "platform/debug/DebugOutput.h"
#include "platform/help/ChmArchive.h"

#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <memory>

namespace platform::help {
namespace {

// A text browser whose pages, pictures and style sheets come out of one compiled help file.
class ChmBrowser : public QTextBrowser {
public:
    ChmBrowser() {
        setWindowTitle("Velmora Help");
        setOpenExternalLinks(false);
        setOpenLinks(true);
        resize(640, 520);
    }

    bool ShowTopic(const std::string& file, const std::string& topic) {
        if (file != m_path || !m_archive) {
            m_archive = ChmArchive::Open(file);
            m_path = file;
        }
        if (!m_archive || !m_archive->Read(topic)) return false;
        m_topic = topic;
        // A scheme of our own: links and pictures resolve relative to the topic, inside the file.
        setSource(QUrl(QString::fromStdString("chm:" + topic)));
        return true;
    }

    QVariant loadResource(int type, const QUrl& name) override {
        if (!m_archive) return {};
        std::string path = name.path().toStdString();
        if (path.empty() || path[0] != '/') path = "/" + path;
        auto bytes = m_archive->Read(path);
        if (!bytes) return {};
        if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
            return QString::fromUtf8(bytes->data(), qsizetype(bytes->size()));
        return QByteArray(bytes->data(), qsizetype(bytes->size()));
    }

    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override {
        // Links resolve against the topic shown; those that leave the help file are not followed.
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        if (url.scheme() != "chm") return;
        QTextBrowser::doSetSource(url, type);
        m_topic = source().path().toStdString();
    }

    std::string m_topic;

private:
    std::unique_ptr<ChmArchive> m_archive;
    std::string m_path;
};

QPointer<ChmBrowser> g_window;

}   // namespace

QWidget* HtmlHelp(QWidget* caller, const std::string& fileAndTopic, unsigned int command, unsigned long) {
    if (command != HH_DISPLAY_TOPIC) return nullptr;
    const std::size_t split = fileAndTopic.find("::");
    const std::string file = fileAndTopic.substr(0, split);
    std::string topic = split == std::string::npos ? "/" : fileAndTopic.substr(split + 2);
    if (topic.empty() || topic[0] != '/') topic = "/" + topic;

    if (!g_window) {
        g_window = new ChmBrowser;
        g_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Owned by the caller's window: the window manager keeps it above that window (a modal
    // wizard would otherwise cover it) and hands the focus back there when it closes, and the
    // caller's modality does not block it.
    QWidget* owner = caller ? caller->window() : nullptr;
    if (owner && g_window->parentWidget() != owner) g_window->setParent(owner, Qt::Window);
    if (!g_window->ShowTopic(file, topic)) {
        OutputDebugString("HtmlHelp : Unable to show the topic " + fileAndTopic + "\n");
        if (!g_window->isVisible()) delete g_window.data();
        return nullptr;
    }
    // Beside its caller's window, not over it, as far as the screen has room.
    if (caller && !g_window->isVisible()) {
        const QWidget* top = caller->window();
        QPoint place = top->frameGeometry().topRight() + QPoint(8, 0);
        if (const QScreen* screen = top->screen()) {
            const QRect room = screen->availableGeometry();
            place.setX(std::max(room.left(), std::min(place.x(), room.right() - g_window->width())));
            place.setY(std::max(room.top(), std::min(place.y(), room.bottom() - g_window->height())));
        }
        g_window->move(place);
    }
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

QWidget* HelpWindow() { return g_window; }

std::string HelpWindowTopic() { return g_window ? g_window->m_topic : std::string(); }

std::string HelpWindowTitle() { return g_window ? g_window->documentTitle().toStdString() : std::string(); }

}   // namespace platform::help
