#include "OfficeTestSupport.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace officetest {

using namespace platform::com;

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
    m_lastArgumentObject =
        params && params->cArgs == 1 && params->rgvarg[0].vt == VT_DISPATCH && params->rgvarg[0].pdispVal != nullptr;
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

// ---- a show ----

void OfficeShow::Prepare(const fs::path& deck, int captureMode, float interval) {
    app.put_Visible(1);
    app.put_WindowState(ppt::ppWindowMinimized);
    ppt::CPresentations presentations(app.get_Presentations());
    ASSERT_NE(presentations.m_lpDispatch, nullptr);
    presentation.AttachDispatch(presentations.Open(deck.string(), ppt::msoFalse, ppt::msoTrue, ppt::msoFalse));
    ASSERT_NE(presentation.m_lpDispatch, nullptr);
    settings.AttachDispatch(presentation.get_SlideShowSettings());
    settings.put_RangeType(ppt::ppShowAll);
    settings.put_ShowType(ppt::ppShowTypeKiosk);
    if (captureMode == 1) settings.put_AdvanceMode(ppt::ppSlideShowUseSlideTimings);
    if (captureMode == 3) settings.put_AdvanceMode(ppt::ppSlideShowManualAdvance);
    if (captureMode == 2) {
        ppt::CSlides slides(presentation.get_Slides());
        for (std::int32_t i = 1; i <= slides.get_Count(); ++i) {
            ppt::CSlide slide(slides.Item(VARIANT::Int(i)));
            ppt::CSlideShowTransition transition(slide.get_SlideShowTransition());
            transition.put_AdvanceOnTime(1);
            transition.put_AdvanceTime(interval);
        }
    }
}

void OfficeShow::Run(int captureMode) {
    window.AttachDispatch(settings.Run());
    ASSERT_NE(window.m_lpDispatch, nullptr);
    view.AttachDispatch(window.get_View());
    ASSERT_NE(view.m_lpDispatch, nullptr);
    if (captureMode == 1 || captureMode == 2) {
        view.put_State(ppt::ppSlideShowPaused);
        ppt::CSlideShowWindow again(settings.Run());   // the container runs it once more
        EXPECT_NE(again.m_lpDispatch, nullptr);
    }
}

void OfficeShow::End() {
    view.ReleaseDispatch();
    window.ReleaseDispatch();
    settings.ReleaseDispatch();
    if (presentation.m_lpDispatch) {
        try {
            presentation.Close();
        } catch (const DispatchException&) {}
    }
    presentation.ReleaseDispatch();
    if (app.m_lpDispatch) {
        try {
            app.Quit();
        } catch (const DispatchException& e) {
            ADD_FAILURE() << "Quit failed: " << e.what();
        }
    }
    app.ReleaseDispatch();
}

// ---- the office's windows ----

std::optional<ScreenWindow> FindWindowByClass(const std::string& windowClass) {
    return testsupport::XSession().FindWindowByClass(windowClass);
}

std::optional<ScreenWindow> DescribeWindow(unsigned long id) { return testsupport::XSession().Describe(id); }

std::optional<std::uint32_t> CentreColour(const ScreenWindow& window) {
    if (window.width < 10 || window.height < 10) return std::nullopt;
    const int size = 8;
    return testsupport::XSession().AreaColour(window.x + window.width / 2 - size / 2,
                                              window.y + window.height / 2 - size / 2, size);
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

unsigned long FocusedWindow() { return testsupport::XSession().FocusedWindow(); }

bool WaitForActiveWindow(unsigned long window, std::chrono::milliseconds timeout) {
    testsupport::XSession x;
    return WaitFor([&] { return x.ActiveWindow() == window; }, timeout);
}

HostWindow::HostWindow(int width, int height) {
    m_window = m_x.CreateColouredWindow("velmora-test-host", 0xFFFFFF, width, height);
    m_x.SetWmClass(m_window, "velmora-test-host", "VelmoraTestHost");
}

HostWindow::~HostWindow() { m_x.Destroy(m_window); }

}   // namespace officetest
