#include "platform/office/engine/Deck.h"

#include <rtl/ref.hxx>

#include "platform/debug/DebugOutput.h"
#include "platform/office/engine/AbortingInteractionHandler.h"
#include "platform/office/engine/OfficeMainThread.h"
#include "platform/office/engine/OfficeSession.h"
#include "platform/office/engine/SlideShow.h"
#include "platform/office/engine/TransitionEngine.h"
#include "platform/office/engine/UnoRuntime.h"
#include "platform/office/engine/ViewSettling.h"
#include "platform/office/x11/ShowWindow.h"

#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XSystemChildFactory.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/awt/XWindowPeer.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/frame/Frame.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XFramesSupplier.hpp>
#include <com/sun/star/frame/XLayoutManager.hpp>
#include <com/sun/star/lang/SystemDependent.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/presentation/XPresentationPage.hpp>
#include <com/sun/star/presentation/XPresentationSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <osl/file.hxx>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace platform::office {

using namespace ::com::sun::star;
using lo::FromUtf8;

namespace {

// Media a deck links to elsewhere than inside itself or beside it (a web address, another
// folder) is taken off its shape before the show, so that the office never fetches it. Groups
// are looked into.
int ClearForeignMedia(const uno::Reference<container::XIndexAccess>& shapes, const rtl::OUString& deckFolder) {
    int cleared = 0;
    for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
        uno::Reference<uno::XInterface> shape(shapes->getByIndex(i), uno::UNO_QUERY);
        if (uno::Reference<container::XIndexAccess> group(shape, uno::UNO_QUERY);
            group.is() && group.get() != shapes.get())
            cleared += ClearForeignMedia(group, deckFolder);
        uno::Reference<beans::XPropertySet> properties(shape, uno::UNO_QUERY);
        if (!properties.is() || !properties->getPropertySetInfo()->hasPropertyByName(FromUtf8("MediaURL"))) continue;
        rtl::OUString url;
        properties->getPropertyValue(FromUtf8("MediaURL")) >>= url;
        const bool inside = url.isEmpty() || url.startsWithIgnoreAsciiCase("vnd.sun.star.Package:") ||
                            (url.startsWith(deckFolder) && url.indexOf("/..") < 0);
        if (inside) continue;
        OutputDebugStringF("office: the deck's media %s is not fetched\n", lo::ToUtf8(url).c_str());
        properties->setPropertyValue(FromUtf8("MediaURL"), uno::Any(rtl::OUString()));
        ++cleared;
    }
    return cleared;
}

// True when a shape, or any shape of a group, can move or sound by itself: media, plug-ins, and
// pictures whose graphic is animated (or whose graphic cannot be asked).
bool ShapesMove(const uno::Reference<container::XIndexAccess>& shapes) {
    for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
        uno::Reference<drawing::XShape> shape(shapes->getByIndex(i), uno::UNO_QUERY);
        if (!shape.is()) return true;
        const std::string type = lo::ToUtf8(shape->getShapeType());
        if (type == "com.sun.star.drawing.MediaShape" || type == "com.sun.star.drawing.PluginShape" ||
            type == "com.sun.star.drawing.AppletShape" || type == "com.sun.star.presentation.MediaShape")
            return true;
        if (type == "com.sun.star.drawing.GroupShape") {
            uno::Reference<container::XIndexAccess> inner(shape, uno::UNO_QUERY);
            if (!inner.is() || ShapesMove(inner)) return true;
            continue;
        }
        if (type == "com.sun.star.drawing.GraphicObjectShape" ||
            type == "com.sun.star.presentation.GraphicObjectShape") {
            uno::Reference<beans::XPropertySet> properties(shape, uno::UNO_QUERY);
            uno::Reference<beans::XPropertySet> graphic;
            if (properties.is()) properties->getPropertyValue(FromUtf8("Graphic")) >>= graphic;
            bool animated = true;
            if (!graphic.is() || !(graphic->getPropertyValue(FromUtf8("Animated")) >>= animated) || animated)
                return true;
        }
    }
    return false;
}

std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// Shows (.pps, .ppsx) would open straight into a full-screen show of their own: name the filter,
// so that they open as ordinary documents.
std::string FilterFor(const std::string& path) {
    std::string ext = LowerExtension(path);
    if (ext == ".pps") return "MS PowerPoint 97";
    if (ext == ".ppsx") return "Impress MS PowerPoint 2007 XML";
    // A macro-enabled show is detected as an automatic show too.
    if (ext == ".ppsm") return "Impress MS PowerPoint 2007 XML VBA";
    return {};
}

beans::PropertyValue Property(const char* name, const uno::Any& value) {
    beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// The system path of a file: URL; empty for a URL of any other kind.
std::string LocalPath(const rtl::OUString& url) {
    if (!url.startsWithIgnoreAsciiCase("file:")) return {};
    rtl::OUString path;
    if (osl::FileBase::getSystemPathFromFileURL(url, path) != osl::FileBase::E_None) return {};
    return lo::ToUtf8(path);
}

bool LiesIn(const std::filesystem::path& folder, const std::string& path) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(path, ec);
    if (ec) return false;
    const auto base = std::filesystem::canonical(folder, ec);
    if (ec) return false;
    auto [end, rest] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    return end == base.end();
}

// Media shapes, also those inside groups, in drawing order.
void CollectMediaShapes(const uno::Reference<drawing::XShapes>& shapes,
                        std::vector<uno::Reference<beans::XPropertySet>>* found) {
    for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
        uno::Reference<drawing::XShape> shape(shapes->getByIndex(i), uno::UNO_QUERY);
        if (!shape.is()) continue;
        const rtl::OUString type = shape->getShapeType();
        if (type == "com.sun.star.drawing.MediaShape" || type == "com.sun.star.presentation.MediaShape") {
            uno::Reference<beans::XPropertySet> properties(shape, uno::UNO_QUERY);
            if (properties.is()) found->push_back(properties);
        } else if (type == "com.sun.star.drawing.GroupShape") {
            uno::Reference<drawing::XShapes> group(shape, uno::UNO_QUERY);
            if (group.is()) CollectMediaShapes(group, found);
        }
    }
}

}   // namespace

Deck::Deck(std::shared_ptr<OfficeSession> session, std::string path)
    : m_session(std::move(session)), m_path(std::move(path)) {}

Deck::~Deck() { Close(); }

std::shared_ptr<Deck> Deck::Load(const std::shared_ptr<OfficeSession>& session, const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        throw OfficeError("the presentation does not exist: " + path);
    if (access(path.c_str(), R_OK) != 0) throw OfficeError("the presentation cannot be read: " + path);
    // The office would open an empty file as a new, empty presentation.
    if (std::filesystem::file_size(path, ec) == 0 && !ec)
        throw OfficeError("the presentation is an empty file: " + path);

    std::shared_ptr<Deck> deck(new Deck(session, path));
    try {
        deck->LoadInto(path);
    } catch (...) {
        deck->Close();
        throw;
    }
    return deck;
}

void Deck::LoadInto(const std::string& path) {
    const OfficeOptions& options = m_session->Options();
    const std::string name = std::filesystem::path(path).filename().string();
    m_window = std::make_unique<ShowWindow>(options.showWindowWidth, options.showWindowHeight, name + " - Slide Show");

    uno::Reference<lang::XComponent> loaded;
    {
        OfficeSession::Guard guard(*m_session, "preparing the slide show window", options.callTimeout);
        try {
            auto context = m_session->Context();
            uno::Reference<awt::XSystemChildFactory> children(awt::Toolkit::create(context), uno::UNO_QUERY_THROW);
            uno::Reference<awt::XWindowPeer> peer =
                children->createSystemChild(uno::Any(sal_Int32(m_window->Id())), uno::Sequence<sal_Int8>(16),
                                            lang::SystemDependent::SYSTEM_XWINDOW);
            uno::Reference<awt::XWindow> window(peer, uno::UNO_QUERY_THROW);
            m_frame = frame::Frame::create(context);
            m_frame->initialize(window);
            uno::Reference<frame::XFramesSupplier>(m_session->Desktop(), uno::UNO_QUERY_THROW)
                ->getFrames()
                ->append(uno::Reference<frame::XFrame>(m_frame, uno::UNO_QUERY_THROW));
        } catch (...) {
            guard.Rethrow();
        }
    }

    std::vector<beans::PropertyValue> args = {
        Property("Hidden", uno::Any(false)),   // a hidden document has no show controller
        Property("ReadOnly", uno::Any(true)),
        Property("MacroExecutionMode", uno::Any(sal_Int16(document::MacroExecMode::NEVER_EXECUTE))),
        Property("UpdateDocMode", uno::Any(sal_Int16(document::UpdateDocMode::NO_UPDATE))),
        // Not into the recent documents: for that list the office draws a thumbnail of the first
        // slide and reads it back from the X server, on its main thread right after the load,
        // which held the show's start back by about 0.4 s.
        Property("PickListEntry", uno::Any(false)),
    };
    if (std::string filter = FilterFor(path); !filter.empty())
        args.push_back(Property("FilterName", uno::Any(FromUtf8(filter))));

    // One load; silent, the office asks nothing and shows nothing of its own, but then its
    // errors (a password, a damaged file) never reach the handler either. So a silent load that
    // fails is followed by one that is not, only to learn why: its handler answers every
    // question, so none waits for a person.
    std::string cause;
    auto attempt = [&](bool silent, bool probe) {
        std::vector<beans::PropertyValue> these = args;
        rtl::Reference<lo::AbortingInteractionHandler> questions;
        if (options.answerQuestions) {
            questions = new lo::AbortingInteractionHandler();
            if (silent) these.push_back(Property("Silent", uno::Any(true)));
            these.push_back(
                Property("InteractionHandler", uno::Any(uno::Reference<task::XInteractionHandler>(questions.get()))));
        }
        uno::Reference<lang::XComponent> result;
        OfficeSession::Guard guard(*m_session, (probe ? "learning why the office cannot open " : "loading ") + name,
                                   options.loadTimeout);
        try {
            result =
                uno::Reference<frame::XComponentLoader>(m_frame, uno::UNO_QUERY_THROW)
                    ->loadComponentFromURL(lo::FileUrl(path), FromUtf8("_self"), 0,
                                           uno::Sequence<beans::PropertyValue>(these.data(), sal_Int32(these.size())));
        } catch (const uno::RuntimeException&) {
            guard.Rethrow();   // the office went away, or the connection: not the deck's doing
        } catch (const uno::Exception& e) {
            if (guard.Expired()) guard.Rethrow();
            // A refused load is a failed one, whatever the office threw: its reason comes below.
            OutputDebugStringF("office: loading %s: %s\n", name.c_str(), lo::ToUtf8(e.Message).c_str());
            result.clear();
        } catch (...) {
            guard.Rethrow();
        }
        if (guard.Expired()) throw OfficeGoneError("loading " + name + " took too long; our office was ended");
        if (questions.is() && cause.empty()) cause = questions->Cause();
        return result;
    };
    loaded = attempt(true, false);
    if (!loaded.is() && options.answerQuestions) {
        if (cause.empty()) {
            uno::Reference<lang::XComponent> probed = attempt(false, true);
            // Read after all (it should not be): not kept, the deck still failed once.
            if (probed.is()) try {
                    uno::Reference<util::XCloseable>(probed, uno::UNO_QUERY_THROW)->close(true);
                } catch (...) {}
        }
    }
    if (!loaded.is()) throw OfficeError("the office could not open " + name + (cause.empty() ? "" : ": " + cause));
    OutputDebugStringF("office: the office has read %s\n", name.c_str());

    m_document = loaded;   // closed with the deck, also when it is no presentation
    if (!uno::Reference<presentation::XPresentationSupplier>(loaded, uno::UNO_QUERY).is() ||
        !uno::Reference<drawing::XDrawPagesSupplier>(loaded, uno::UNO_QUERY).is())
        throw OfficeError(name + " is not a presentation");

    {
        OfficeSession::Guard guard(*m_session, "looking at the media of " + name, options.callTimeout);
        try {
            std::error_code ec;
            const auto folder = std::filesystem::absolute(path, ec).parent_path().string();
            const rtl::OUString deckFolder = lo::FileUrl(folder) + "/";
            uno::Reference<container::XIndexAccess> pages(
                uno::Reference<drawing::XDrawPagesSupplier>(m_document, uno::UNO_QUERY_THROW)->getDrawPages(),
                uno::UNO_QUERY_THROW);
            for (sal_Int32 i = 0; i < pages->getCount(); ++i)
                ClearForeignMedia(uno::Reference<container::XIndexAccess>(pages->getByIndex(i), uno::UNO_QUERY_THROW),
                                  deckFolder);
        } catch (...) {
            guard.Rethrow();
        }
    }

    if (!SettleView(*m_session, m_document))
        OutputDebugString("office: hiding the frame's furniture before the view settled\n");
    else OutputDebugString("office: the document's view has settled\n");
    // Menus, toolbars, panes and status bar go before the show starts (hidden while it runs,
    // they leave stale pixels over it).
    RunInOfficeMainThread(*m_session, "preparing " + name, options.callTimeout, [this] {
        uno::Reference<frame::XLayoutManager> layout;
        uno::Reference<beans::XPropertySet>(m_frame, uno::UNO_QUERY_THROW)
            ->getPropertyValue(FromUtf8("LayoutManager")) >>= layout;
        if (layout.is()) layout->setVisible(false);
        m_frame->getContainerWindow()->setVisible(true);
    });
    OutputDebugStringF("office: loaded %s (%d slides)\n", name.c_str(), SlideCount());
}

void Deck::CheckOpen() const {
    if (m_closed) throw OfficeError("the presentation has been closed");
    m_session->CheckUsable();
}

uno::Reference<beans::XPropertySet> Deck::Page(int index) {
    CheckOpen();
    OfficeSession::Guard guard(*m_session, "reading the slides", m_session->Options().callTimeout);
    try {
        uno::Reference<container::XIndexAccess> pages(
            uno::Reference<drawing::XDrawPagesSupplier>(m_document, uno::UNO_QUERY_THROW)->getDrawPages(),
            uno::UNO_QUERY_THROW);
        if (index < 0 || index >= pages->getCount())
            throw OfficeError("slide " + std::to_string(index + 1) + " does not exist", com::E_INVALIDARG);
        return uno::Reference<beans::XPropertySet>(pages->getByIndex(index), uno::UNO_QUERY_THROW);
    } catch (...) {
        guard.Rethrow();
    }
}

int Deck::SlideCount() {
    CheckOpen();
    OfficeSession::Guard guard(*m_session, "counting the slides", m_session->Options().callTimeout);
    try {
        return uno::Reference<drawing::XDrawPagesSupplier>(m_document, uno::UNO_QUERY_THROW)
            ->getDrawPages()
            ->getCount();
    } catch (...) {
        guard.Rethrow();
    }
}

bool Deck::AdvanceOnTime(int index) {
    auto page = Page(index);
    OfficeSession::Guard guard(*m_session, "reading a slide timing", m_session->Options().callTimeout);
    try {
        sal_Int32 change = 0;
        page->getPropertyValue(FromUtf8("Change")) >>= change;
        return change == 1;
    } catch (...) {
        guard.Rethrow();
    }
}

void Deck::SetAdvanceOnTime(int index, bool on) {
    auto page = Page(index);
    OfficeSession::Guard guard(*m_session, "setting a slide timing", m_session->Options().callTimeout);
    try {
        page->setPropertyValue(FromUtf8("Change"), uno::Any(sal_Int32(on ? 1 : 0)));
    } catch (...) {
        guard.Rethrow();
    }
}

double Deck::AdvanceTime(int index) {
    auto page = Page(index);
    OfficeSession::Guard guard(*m_session, "reading a slide timing", m_session->Options().callTimeout);
    try {
        double seconds = 0;
        if (!(page->getPropertyValue(FromUtf8("HighResDuration")) >>= seconds)) {
            sal_Int32 whole = 0;
            page->getPropertyValue(FromUtf8("Duration")) >>= whole;
            seconds = whole;
        }
        return seconds;
    } catch (...) {
        guard.Rethrow();
    }
}

void Deck::SetAdvanceTime(int index, double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 86400)
        throw OfficeError("a slide time must lie between 0 and 86400 s", com::E_INVALIDARG);
    auto page = Page(index);
    OfficeSession::Guard guard(*m_session, "setting a slide timing", m_session->Options().callTimeout);
    try {
        page->setPropertyValue(FromUtf8("Duration"), uno::Any(sal_Int32(std::lround(seconds))));
        page->setPropertyValue(FromUtf8("HighResDuration"), uno::Any(seconds));
    } catch (...) {
        guard.Rethrow();
    }
}

std::string Deck::NotesText(int index) {
    auto page = Page(index);
    OfficeSession::Guard guard(*m_session, "reading a slide's notes", m_session->Options().callTimeout);
    try {
        uno::Reference<presentation::XPresentationPage> presentationPage(page, uno::UNO_QUERY);
        if (!presentationPage.is()) return {};
        uno::Reference<drawing::XDrawPage> notes = presentationPage->getNotesPage();
        if (!notes.is()) return {};
        std::string text;
        for (sal_Int32 i = 0; i < notes->getCount(); ++i) {
            uno::Reference<drawing::XShape> shape(notes->getByIndex(i), uno::UNO_QUERY);
            // The notes placeholder, or text boxes that other programs put there; not the picture
            // of the slide itself.
            if (!shape.is() || shape->getShapeType() == "com.sun.star.presentation.PageShape") continue;
            uno::Reference<text::XTextRange> range(shape, uno::UNO_QUERY);
            if (!range.is()) continue;
            const std::string part = lo::ToUtf8(range->getString());
            if (part.empty()) continue;
            if (!text.empty()) text += "\n";
            text += part;
        }
        return text;
    } catch (...) {
        guard.Rethrow();
    }
}

bool Deck::MovesByItself(int index) {
    auto page = Page(index);
    OfficeSession::Guard guard(*m_session, "reading a slide's effects", m_session->Options().callTimeout);
    try {
        // The transition and the effects are the office's to say over (the show's "animations ended").
        uno::Reference<container::XIndexAccess> shapes(page, uno::UNO_QUERY);
        return !shapes.is() || ShapesMove(shapes);
    } catch (const uno::Exception&) {
        return true;
    }
}

std::vector<Deck::MediaFile> Deck::MediaFiles(int index) {
    auto page = Page(index);
    OfficeSession::Guard guard(*m_session, "reading a slide's media", m_session->Options().callTimeout);
    try {
        std::vector<uno::Reference<beans::XPropertySet>> shapes;
        CollectMediaShapes(uno::Reference<drawing::XShapes>(page, uno::UNO_QUERY_THROW), &shapes);
        const auto deckFolder = std::filesystem::absolute(m_path).parent_path();
        const std::vector<MediaStart> starts = ReadMediaStarts(page);
        std::vector<MediaFile> files;
        for (const auto& shape : shapes) {
            rtl::OUString url, copy;
            bool loops = false;
            shape->getPropertyValue(FromUtf8("MediaURL")) >>= url;
            const auto info = shape->getPropertySetInfo();
            if (info->hasPropertyByName(FromUtf8("PrivateTempFileURL")))
                shape->getPropertyValue(FromUtf8("PrivateTempFileURL")) >>= copy;
            if (info->hasPropertyByName(FromUtf8("Loop"))) shape->getPropertyValue(FromUtf8("Loop")) >>= loops;
            std::string path;
            // Inside the deck: the office plays its own copy of it.
            if (url.startsWithIgnoreAsciiCase("vnd.sun.star.Package:")) path = LocalPath(copy);
            else if (std::string linked = LocalPath(url); !linked.empty() && LiesIn(deckFolder, linked)) path = linked;
            const auto start =
                std::find_if(starts.begin(), starts.end(), [&](const MediaStart& s) { return s.shape == shape; });
            if (!path.empty()) files.push_back({path, loops, start != starts.end() ? start->step : 0});
        }
        return files;
    } catch (...) {
        guard.Rethrow();
    }
}

ClickSteps Deck::ClickStepsOf(int index) {
    auto page = Page(index);
    OfficeSession::Guard guard(*m_session, "reading a slide's animations", m_session->Options().callTimeout);
    try {
        return ReadClickSteps(page);
    } catch (...) {
        guard.Rethrow();
    }
}

void Deck::MakeManual() {
    int count = SlideCount();
    for (int i = 0; i < count; ++i) SetAdvanceOnTime(i, false);
}

std::shared_ptr<SlideShow> Deck::Run(std::function<void()> onEnded) {
    CheckOpen();
    if (m_show && !m_show->HasEnded()) return m_show;
    if (m_show) throw OfficeError("the show of this presentation has ended; the office plays one show per instance");
    if (!m_session->ClaimShow()) throw OfficeError("this office instance has already played a show");
    ChooseTransitionEngine(*m_session, m_document);
    m_show = SlideShow::Start(m_session, m_document, m_window.get(), SlideCount(), std::move(onEnded));
    return m_show;
}

void Deck::Close() {
    if (m_closed) return;
    m_closed = true;
    if (m_show) m_show->Stop();
    if (!m_session->IsGone() && (m_document.is() || m_frame.is())) {
        try {
            RunInOfficeMainThread(
                *m_session, "closing " + std::filesystem::path(m_path).filename().string(),
                m_session->Options().callTimeout, [this] {
                    try {
                        if (m_document.is())
                            uno::Reference<util::XCloseable>(m_document, uno::UNO_QUERY_THROW)->close(true);
                    } catch (const uno::Exception&) {
                        OutputDebugString("office: the document did not close\n");
                    }
                    if (m_frame.is()) uno::Reference<lang::XComponent>(m_frame, uno::UNO_QUERY_THROW)->dispose();
                });
        } catch (const OfficeError& e) {
            OutputDebugStringF("office: %s\n", e.what());
        }
    }
    m_document.clear();
    m_frame.clear();
    m_window.reset();
}

}   // namespace platform::office
