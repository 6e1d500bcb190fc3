#pragma once
// One presentation loaded by our office into a frame on its own slide show window (a window of
// ours of class "ScreenClass", unmapped until the show runs), read-only, without running its
// macros and without asking anything. Its pages carry the slide timings; it plays one show.
//
// Thread-safety: the automation server's thread.

#include "platform/office/engine/ClickSteps.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/frame/XFrame2.hpp>
#include <com/sun/star/lang/XComponent.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::office {

class OfficeSession;
class ShowWindow;
class SlideShow;

class Deck : public std::enable_shared_from_this<Deck> {
public:
    // Throws OfficeError when the file is missing, cannot be read, is no presentation, or the
    // office does not load it (in time).
    static std::shared_ptr<Deck> Load(const std::shared_ptr<OfficeSession>& session, const std::string& path);
    ~Deck();
    Deck(const Deck&) = delete;
    Deck& operator=(const Deck&) = delete;

    const std::string& Path() const { return m_path; }
    const std::shared_ptr<OfficeSession>& Session() const { return m_session; }

    // Pages, 0-based. Each throws OfficeError (E_INVALIDARG for an index out of range).
    int SlideCount();
    bool AdvanceOnTime(int index);
    void SetAdvanceOnTime(int index, bool on);
    double AdvanceTime(int index);
    void SetAdvanceTime(int index, double seconds);
    // The speaker notes of a slide as plain text ("" when it has none).
    std::string NotesText(int index);
    // False only when the slide is known to hold nothing that moves by itself beside its transition
    // and effects: no media, no animated picture (groups looked into). Anything that cannot be
    // read counts as moving.
    bool MovesByItself(int index);
    // The local files of the slide's media shapes (sounds, clips), in the slide's order: an
    // embedded medium by the office's own copy of it (gone when the deck closes), a linked one
    // only when it lies in the deck's folder or below; remote media are left out.
    struct MediaFile {
        std::string path;
        bool loops = false;   // played over and over while its slide is shown
        int clickStep = 0;    // the click step that starts it (ReadMediaStarts); 0: with its slide
    };
    std::vector<MediaFile> MediaFiles(int index);
    // The slide's click steps and what in it only a person could set off (ClickSteps.h).
    ClickSteps ClickStepsOf(int index);
    // Every page advances by command only.
    void MakeManual();

    // Starts the show in the slide show window (windowed, not endless) and waits for it to run;
    // while that show runs, returns it again. onEnded runs once when the show ends, on any
    // thread. Throws OfficeError.
    std::shared_ptr<SlideShow> Run(std::function<void()> onEnded);
    std::shared_ptr<SlideShow> Show() const { return m_show; }

    // Ends the show, closes the document and the window. Never throws.
    void Close();
    bool IsClosed() const { return m_closed; }
    void CheckOpen() const;

private:
    Deck(std::shared_ptr<OfficeSession> session, std::string path);
    void LoadInto(const std::string& path);
    ::com::sun::star::uno::Reference<::com::sun::star::beans::XPropertySet> Page(int index);

    std::shared_ptr<OfficeSession> m_session;
    std::string m_path;
    std::unique_ptr<ShowWindow> m_window;
    ::com::sun::star::uno::Reference<::com::sun::star::frame::XFrame2> m_frame;
    ::com::sun::star::uno::Reference<::com::sun::star::lang::XComponent> m_document;
    std::shared_ptr<SlideShow> m_show;
    bool m_closed = false;
};

}   // namespace platform::office
