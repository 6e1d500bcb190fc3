// The container's side of the slide show engine's automation: is an engine running, which
// programmatic identifier, running the show, the view operations, clean-up and the forced end.

#include "slideshow/PptContainerDlg.h"

#include "common/RecordingState.h"
#include "common/UnattendedRun.h"
#include "platform/debug/DebugOutput.h"
#include "platform/office/OfficeOptions.h"
#include "platform/office/OfficeProcesses.h"
#include "platform/registry/RegistryKey.h"
#include "slideshow/PPTEventSink.h"
#include "slideshow/PresentationSound.h"
#include "slideshow/ShowWindowSize.h"

#include <cerrno>
#include <chrono>
#include <fnmatch.h>
#include <sstream>
#include <thread>
#include <vector>

using namespace platform::com;

namespace {

constexpr int IDOK = 1;
constexpr std::size_t kProgIdBufferBytes = 1024;

// Raised inside RunSlideShow after its debug text is written; caught at its end.
struct RunSlideShowFailure {};

void Fail(const char* text) {
    platform::OutputDebugString(text);
    throw RunSlideShowFailure{};
}

bool MatchesNoCase(const std::string& path, const char* pattern) {
    return fnmatch(pattern, path.c_str(), FNM_CASEFOLD) == 0;
}

}   // namespace

bool CPptContainerDlg::IsPowerPointRunning() { return platform::office::IsOfficeEngineRunning(); }

bool CPptContainerDlg::GetDefaultPowerpointProgID(std::string& progId) {
    progId.clear();
    auto key = platform::registry::Key::Open(platform::registry::Root::ClassesRoot, "Powerpoint.Application\\CurVer");
    if (!key) return false;
    auto value = key->Query("");
    if (!value || (value->type != platform::registry::REG_SZ && value->type != platform::registry::REG_EXPAND_SZ))
        return false;
    std::span<const std::uint8_t> bytes(value->data);
    if (bytes.size() > kProgIdBufferBytes) bytes = bytes.first(kProgIdBufferBytes);
    progId = platform::registry::DecodeString(bytes);
    return true;
}

// Without a person at the desk, a slide that has no timing of its own would wait for ever: it
// gets the run's interval.
void CPptContainerDlg::PrepareOwnTimings() {
    const UnattendedRun* run = CurrentUnattendedRun();
    if (!run) return;
    ppt::CSlides slides(m_pptpresentation.get_Slides());
    const std::int32_t count = slides.get_Count();
    for (std::int32_t i = 1; i <= count; ++i) {
        ppt::CSlide slide(slides.Item(VARIANT::Int(i)));
        ppt::CSlideShowTransition transition(slide.get_SlideShowTransition());
        if (transition.get_AdvanceOnTime() != ppt::msoFalse) {
            NoteSlideTiming(i, true);
        } else if (run->untimedSlideSeconds > 0) {
            transition.put_AdvanceOnTime(1);
            transition.put_AdvanceTime(float(run->untimedSlideSeconds));
            NoteSlideTiming(i, true);
        } else {
            NoteSlideTiming(i, false);
        }
    }
}

void CPptContainerDlg::TellSpeakerNotes() {
    const UnattendedRun* run = CurrentUnattendedRun();
    if (!run || !run->onSlideNotes) return;
    ppt::CSlides slides(m_pptpresentation.get_Slides());
    const std::int32_t count = slides.get_Count();
    for (std::int32_t i = 1; i <= count; ++i)
        run->onSlideNotes(i, ppt::CSlide(slides.Item(VARIANT::Int(i))).get_NotesText());
}

void CPptContainerDlg::TellSlideMedia() {
    const UnattendedRun* run = CurrentUnattendedRun();
    if (!run || !run->onSlideMedia) return;
    ppt::CSlides slides(m_pptpresentation.get_Slides());
    const std::int32_t count = slides.get_Count();
    for (std::int32_t i = 1; i <= count; ++i) {
        std::vector<SlideMedium> media;
        std::istringstream lines(ppt::CSlide(slides.Item(VARIANT::Int(i))).get_MediaFiles());
        for (std::string line; std::getline(lines, line);) {
            // Whether it loops, the click step that starts it, the file.
            std::istringstream fields(line);
            int loops = 0, step = 0;
            std::string path;
            if ((fields >> loops >> step) && fields.get() == ' ' && std::getline(fields, path) && !path.empty())
                media.push_back({path, loops != 0, step});
        }
        if (!media.empty()) run->onSlideMedia(i, media);
    }
}

HRESULT CPptContainerDlg::RunSlideShow() {
    // Selects the failure text only.
    const bool openXml =
        MatchesNoCase(m_pszPresentationFile, "*.pptx") || MatchesNoCase(m_pszPresentationFile, "*.ppsx");

    std::string progId = "Powerpoint.Application";
    if (std::string current; GetDefaultPowerpointProgID(current)) progId = current;

    // The engine makes its show window at its final size: a show laid out at one size does not
    // follow when the window grows later.
    platform::office::OfficeOptions options = platform::office::GetOfficeOptions();
    const ShowWindowSize show = ShowWindowSizeFor(m_nVideoWidth, m_nVideoHeight);
    options.showWindowWidth = show.width;
    options.showWindowHeight = show.height;
    // The office plays the deck's sounds into the route the recording takes them from.
    if (!m_presentationSound) m_presentationSound = RoutePresentationSound();
    options.playbackSink = m_presentationSound ? platform::pulse::PresentationSoundRoute::PlaybackSink() : "";
    platform::office::SetOfficeOptions(options);

    try {
        if (!m_pptapp.m_lpDispatch && !m_pptapp.CreateDispatch(progId))
            Fail("CPptContainerDlg::RunSlideShow : Failed in CreateDispatch Function.");

        m_pptapp.put_Visible(1);
        m_pptapp.put_WindowState(ppt::ppWindowMinimized);

        IConnectionPointContainer* container = nullptr;
        HRESULT hr =
            m_pptapp.m_lpDispatch->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        if (FAILED(hr) || !container) {
            platform::OutputDebugStringF(
                "CPptContainerDlg::RunSlideShow Failed To Get server's (PPT) IConnectionPointContainer interface. Hr = 0x%x ",
                static_cast<unsigned>(hr));
            throw RunSlideShowFailure{};
        }
        hr = container->FindConnectionPoint(DIID_EApplication, &m_pIConnectionPoint);
        container->Release();
        if (FAILED(hr) || !m_pIConnectionPoint) {
            platform::OutputDebugStringF(
                "CPptContainerDlg::RunSlideShow Failed To Find connection point for events we're interested in. Hr = 0x%x ",
                static_cast<unsigned>(hr));
            throw RunSlideShowFailure{};
        }
        m_pEventSink = new PPTEventSink(Handle());
        IUnknown* sinkUnknown = nullptr;
        hr = m_pEventSink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&sinkUnknown));
        if (SUCCEEDED(hr) && sinkUnknown) {
            hr = m_pIConnectionPoint->Advise(sinkUnknown, &m_pEventSink->m_dwCookie);
            sinkUnknown->Release();
        }
        if (FAILED(hr)) {
            platform::OutputDebugStringF(
                "CPptContainerDlg::RunSlideShow Failed To Setup advisory connection!. Hr = 0x%x ",
                static_cast<unsigned>(hr));
            throw RunSlideShowFailure{};
        }

        IDispatch* presentationsDispatch = m_pptapp.get_Presentations();
        if (!presentationsDispatch) Fail("CPptContainerDlg::presentations.m_lpDispatch = NULL");
        ppt::CPresentations presentations(presentationsDispatch);
        m_pptpresentation.AttachDispatch(
            presentations.Open(m_pszPresentationFile, ppt::msoFalse, ppt::msoTrue, ppt::msoFalse));
        if (!m_pptpresentation.m_lpDispatch) Fail("CPptContainerDlg::m_pptpresentation.m_lpDispatch = NULL");

        m_slideshow.AttachDispatch(m_pptpresentation.get_SlideShowSettings());
        if (!m_slideshow.m_lpDispatch) Fail("CPptContainerDlg::m_pptpresentation.m_lpDispatch = NULL");
        m_slideshow.put_RangeType(ppt::ppShowAll);
        m_slideshow.put_ShowType(ppt::ppShowTypeKiosk);

        switch (m_nCaptureMode) {
        case kCaptureOwnTimings:
            m_slideshow.put_AdvanceMode(ppt::ppSlideShowUseSlideTimings);
            PrepareOwnTimings();
            break;
        case kCaptureInterval: {
            ppt::CSlides slides(m_pptpresentation.get_Slides());
            const std::int32_t count = slides.get_Count();
            for (std::int32_t i = 1; i <= count; ++i) {
                ppt::CSlide slide(slides.Item(VARIANT::Int(i)));
                ppt::CSlideShowTransition transition(slide.get_SlideShowTransition());
                transition.put_AdvanceOnTime(1);
                transition.put_AdvanceTime(m_fSlideInterval);
                NoteSlideTiming(i, true);
            }
            break;
        }
        case kCaptureByHand: m_slideshow.put_AdvanceMode(ppt::ppSlideShowManualAdvance); break;
        default: break;
        }

        if (m_nCaptureMode == 1 || m_nCaptureMode == 2) PrepareAutomaticShow();
        TellSpeakerNotes();
        TellSlideMedia();

        m_pptSlideShowWindow.AttachDispatch(m_slideshow.Run());
        if (!m_pptSlideShowWindow.m_lpDispatch) Fail("CPptContainerDlg::m_pptSlideShowWindow.m_lpDispatch = NULL");

        IDispatch* viewDispatch = m_pptSlideShowWindow.get_View();
        if (!viewDispatch) Fail("CPptContainerDlg::SlideShowView.m_lpDispatch = NULL");
        ppt::CSlideShowView view(viewDispatch);

        // Timed modes wait, paused, for Play; the manual mode keeps running.
        if (IsTimedCaptureMode(m_nCaptureMode)) {
            view.put_State(ppt::ppSlideShowPaused);
            ppt::CSlideShowWindow again(m_slideshow.Run());
        }

        EmbedSlideShowWindow();
        m_bStartedCompletely = true;
        return S_OK;
    } catch (...) {
        // Why the deck cannot be shown (password-protected, damaged, no presentation, a format
        // the office cannot read), as the office's load told it.
        std::string cause;
        try {
            throw;
        } catch (const std::exception& e) {
            cause = e.what();
        } catch (...) {}
        platform::OutputCaughtException("Caught exception in CPptContainerDlg::RunSlideShow");
        OnClickedBtnStop();
        std::string text =
            openXml
                ? "Unable to run Powerpoint Slideshow. Please make sure that Micorsoft Powerpoint 2007 is installed."
                : "Unable to run Powerpoint Slideshow. Please make sure that Micorsoft Powerpoint is installed.";
        // Nobody reads the box in an unattended run: its report gets the cause beside the text.
        if (CurrentUnattendedRun() && !cause.empty()) text += " (" + cause + ")";
        ShowVelmoraWarning(text);
        done(IDOK);
        return E_FAIL;
    }
}

void CPptContainerDlg::ResumeSlideShow() {
    ppt::CSlideShowView view(m_pptSlideShowWindow.get_View());
    view.put_State(ppt::ppSlideShowRunning);
}

void CPptContainerDlg::PauseSlideShow() {
    ppt::CSlideShowView view(m_pptSlideShowWindow.get_View());
    view.put_State(ppt::ppSlideShowPaused);
}

void CPptContainerDlg::AdvanceSlideShow() {
    ppt::CSlideShowView view(m_pptSlideShowWindow.get_View());
    view.Next();
}

std::int32_t CPptContainerDlg::GetCurrentShowPosition() {
    if (!m_pptSlideShowWindow.m_lpDispatch) return -1;
    IDispatch* viewDispatch = m_pptSlideShowWindow.get_View();
    if (!viewDispatch) return -1;
    ppt::CSlideShowView view(viewDispatch);
    return view.get_CurrentShowPosition();
}

std::int32_t CPptContainerDlg::GetSlideCount() {
    ppt::CSlides slides(m_pptpresentation.get_Slides());
    return slides.get_Count();
}

void CPptContainerDlg::ActivatePPTWindow() {
    if (!m_pptSlideShowWindow.m_lpDispatch) return;
    try {
        m_pptSlideShowWindow.Activate();
    } catch (...) {
        platform::OutputCaughtException("Caught exception in CPptContainerDlg::ActivatePPTWindow");
    }
}

void CPptContainerDlg::ReleaseConnection() {
    if (m_pIConnectionPoint) {
        if (m_pEventSink) m_pIConnectionPoint->Unadvise(m_pEventSink->m_dwCookie);
        m_pIConnectionPoint->Release();
        m_pIConnectionPoint = nullptr;
    }
    if (m_pEventSink) {
        m_pEventSink->Release();
        m_pEventSink = nullptr;
    }
}

void CPptContainerDlg::DoCleanup() {
    m_taskbar.Show();
    try {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!m_pptapp.m_lpDispatch) {
            platform::OutputDebugString("You haven't started the server yet.");
            return;
        }
        ReleaseConnection();
        m_pptSlideShowWindow.ReleaseDispatch();
        m_slideshow.ReleaseDispatch();
        if (m_pptpresentation.m_lpDispatch) {
            // Once the engine has reported the end of the show, the presentation is only released.
            if (!g_recording.g_bSlideShowEnded.load()) m_pptpresentation.Close();
            m_pptpresentation.ReleaseDispatch();
        }
        if (m_pptapp.m_lpDispatch) {
            if (!m_bPPTAlreadyRunning) m_pptapp.Quit();
            m_pptapp.ReleaseDispatch();
        }
        if (m_bOleInitialised) {
            CoUninitialize();
            m_bOleInitialised = false;
        }
    } catch (...) {
        if (m_bPPTAlreadyRunning) {
            platform::OutputCaughtException("Exception in DoCleanup()- Powerpoint Running Already");
        } else {
            platform::OutputCaughtException("Exception in DoCleanup()with Powerpoint Not Running Already");
            KillPowerPoint();
        }
    }
}

void CPptContainerDlg::KillPowerPoint() {
    // Only the engine processes this program started are ended: never an office of the user's.
    for (pid_t processId : platform::office::OurOfficeProcessIds())
        TerminatePowerPointProcess(static_cast<unsigned long>(processId));
}

void CPptContainerDlg::TerminatePowerPointProcess(unsigned long processId) {
    const pid_t pid = static_cast<pid_t>(processId);
    // A process of the user's own, or one that is already gone, is left alone.
    if (!platform::office::IsOurOfficeProcess(pid)) return;
    if (!platform::office::EndOurOfficeProcess(pid))
        platform::OutputDebugStringF("TerminateProcess Failed Error = %d", errno);
}
