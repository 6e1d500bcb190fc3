// The event sink's contract, case by case: which calls it accepts, refuses and acts on, and
// what SlideShowEnd does (marks the show ended, stops the recorder, posts UWM_SLIDESHOWEND to
// the container's window, a real window of this test).

#include "OfficeTestSupport.h"

#include "common/RecordingState.h"
#include "common/RegisteredMessages.h"
#include "platform/window/Messages.h"
#include "recorder/Recorder.h"
#include "slideshow/PPTEventSink.h"
#include "support/PrivateDisplay.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace platform::com;
using namespace std::chrono_literals;

namespace {

class NotifyWindow : public platform::MessageTarget {
public:
    explicit NotifyWindow(QWidget* widget) : platform::MessageTarget(widget) {}
    int ended = 0;

protected:
    bool OnRegisteredMessage(unsigned int message, platform::WPARAM wParam, platform::LPARAM lParam,
                             platform::LRESULT& result) override {
        if (message != UWM_SLIDESHOWEND) return false;
        EXPECT_EQ(wParam, 0u);
        EXPECT_EQ(lParam, 0);
        ++ended;
        result = 1;
        return true;
    }
};

class EventSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        widget.resize(200, 100);
        widget.show();
        target = std::make_unique<NotifyWindow>(&widget);
        g_recording.Reset();
    }
    void TearDown() override {
        target.reset();
        CRecorder::ReleaseInstance();
        g_recording.g_bSlideShowEnded = false;
    }
    QWidget widget;
    std::unique_ptr<NotifyWindow> target;
};

struct InvokeCase {
    const char* what;
    DISPID member;
    bool nullRiid;
    unsigned int args;
    bool byRef;
    HRESULT expected;
    bool ends;   // SlideShowEnd acts
};

const InvokeCase kCases[] = {
    {"SlideShowEnd", 2014, true, 1, false, S_OK, true},
    {"SlideShowEnd by reference", 2014, true, 1, true, S_OK, true},
    {"SlideShowEnd with two arguments", 2014, true, 2, false, E_INVALIDARG, false},
    {"SlideShowEnd without arguments", 2014, true, 0, false, E_INVALIDARG, false},
    {"SlideShowEnd on an interface", 2014, false, 1, false, E_INVALIDARG, false},
    {"first event", 2001, true, 1, false, S_OK, false},
    {"last event", 2015, true, 1, false, S_OK, false},
    {"before the range", 2000, true, 1, false, DISP_E_MEMBERNOTFOUND, false},
    {"after the range", 2016, true, 1, false, DISP_E_MEMBERNOTFOUND, false},
    {"outside and on an interface", 1, false, 1, false, E_INVALIDARG, false},
    {"two-argument event 2002", 2002, true, 2, false, S_OK, false},
    {"two-argument event 2003", 2003, true, 2, false, S_OK, false},
    {"two-argument event 2009", 2009, true, 2, false, S_OK, false},
    {"two-argument event 2010", 2010, true, 2, false, S_OK, false},
    {"two-argument event with one", 2009, true, 1, false, E_INVALIDARG, false},
    {"one-argument event with two", 2005, true, 2, false, E_INVALIDARG, false},
    {"SlideSelectionChanged-like 2013 with one", 2013, true, 1, false, S_OK, false},
};

}   // namespace

TEST_F(EventSinkTest, InvokeTable) {
    for (const InvokeCase& c : kCases) {
        SCOPED_TRACE(c.what);
        g_recording.g_bSlideShowEnded = false;
        target->ended = 0;
        auto* sink = new PPTEventSink(target->Handle());
        VARIANT presentation = VARIANT::Int(0);
        VARIANT args[2] = {c.byRef ? VARIANT::ByRef(&presentation) : presentation, VARIANT::Int(1)};
        DISPPARAMS params{args, nullptr, c.args, 0};
        VARIANT result;
        EXCEPINFO excep;
        unsigned int argErr = 0;
        EXPECT_EQ(sink->Invoke(c.member, c.nullRiid ? IID_NULL : IID_IDispatch, 0, DISPATCH_METHOD, &params, &result,
                               &excep, &argErr),
                  c.expected);
        officetest::RunEventsFor(c.ends ? 300ms : 50ms);
        EXPECT_EQ(g_recording.g_bSlideShowEnded.load(), c.ends);
        EXPECT_EQ(target->ended, c.ends ? 1 : 0);
        sink->Release();
    }
}

TEST_F(EventSinkTest, NoNotifyWindowMeansNothingHappens) {
    auto* sink = new PPTEventSink(0);
    VARIANT arg = VARIANT::Int(0);
    DISPPARAMS params{&arg, nullptr, 1, 0};
    EXPECT_EQ(sink->Invoke(2014, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(sink->SlideShowEnd(nullptr), S_OK);
    officetest::RunEventsFor(100ms);
    EXPECT_FALSE(g_recording.g_bSlideShowEnded.load());
    EXPECT_EQ(target->ended, 0);
    sink->Release();
}

TEST_F(EventSinkTest, SlideShowEndStopsTheRecorder) {
    g_recording.RecordingActive.store(true);
    g_recording.RecordingPaused.store(true);
    auto* sink = new PPTEventSink(target->Handle());
    EXPECT_EQ(sink->SlideShowEnd(nullptr), S_OK);
    EXPECT_FALSE(g_recording.RecordingActive.load());
    EXPECT_TRUE(officetest::WaitFor([&] { return target->ended == 1; }, 5s));
    sink->Release();
}

TEST_F(EventSinkTest, IdentityCountingAndTypeInformation) {
    auto* sink = new PPTEventSink(target->Handle());
    EXPECT_EQ(sink->m_cRef, 1);
    const IID events = {0x914934C2, 0x5A91, 0x11CF, {0x87, 0x00, 0x00, 0xAA, 0x00, 0x60, 0x26, 0x3B}};
    EXPECT_EQ(DIID_EApplication, events);
    for (const IID* iid : {&IID_IUnknown, &events, &IID_IDispatch}) {
        void* object = nullptr;
        EXPECT_EQ(sink->QueryInterface(*iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<IDispatch*>(sink));
    }
    EXPECT_EQ(sink->m_cRef, 4);
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(sink->QueryInterface(IID_IConnectionPoint, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    unsigned int count = 7;
    EXPECT_EQ(sink->GetTypeInfoCount(&count), E_NOTIMPL);
    EXPECT_EQ(sink->GetTypeInfo(0, 0, nullptr), E_NOTIMPL);
    const char* name = "SlideShowEnd";
    DISPID id = 0;
    EXPECT_EQ(sink->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), E_FAIL);
    EXPECT_EQ(sink->AddRef(), 5u);
    for (int i = 0; i < 4; ++i) sink->Release();
    EXPECT_EQ(sink->m_cRef, 1);
    EXPECT_EQ(sink->Release(), 0u);   // the last release destroys it
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay display;
    if (!display.Ok()) return 1;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
