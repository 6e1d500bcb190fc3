// The dispatch layer on its own: variants and their references, the order in which arguments
// travel, property puts, failures turned into exceptions, apartments and class registration.
// The called object is a small scripted one: the layer under test is the caller's side.

#include "platform/com/DispatchDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using namespace platform::com;

namespace {

class ScriptedObject final : public IDispatch {
public:
    std::function<HRESULT(DISPID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*)> onInvoke;
    int refs = 1;
    DISPID lastMember = 0;
    std::uint16_t lastFlags = 0;
    std::vector<VARIANT> lastArgs;   // as they arrived (reverse order)
    std::vector<DISPID> lastNamed;
    bool deleted = false;

    HRESULT QueryInterface(const IID& riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override { return ULONG(--refs); }   // owned by the test
    HRESULT GetTypeInfoCount(unsigned int*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(unsigned int, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const char**, unsigned int, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, const IID& riid, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, unsigned int*) override {
        EXPECT_EQ(riid, IID_NULL);
        lastMember = member;
        lastFlags = flags;
        lastArgs.assign(params->rgvarg, params->rgvarg + params->cArgs);
        lastNamed.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
        return onInvoke ? onInvoke(member, flags, params, result, excep) : S_OK;
    }
};

}   // namespace

TEST(VariantTest, HoldsOneReferenceOnItsObjectAndCopiesAddOne) {
    ScriptedObject object;
    {
        VARIANT a = VARIANT::Object(&object);
        EXPECT_EQ(object.refs, 2);
        VARIANT b = a;
        EXPECT_EQ(object.refs, 3);
        b = a;   // same object again: no leak, no early release
        EXPECT_EQ(object.refs, 3);
        b = VARIANT::Int(5);
        EXPECT_EQ(object.refs, 2);
        EXPECT_EQ(b.vt, VT_I4);
        EXPECT_EQ(b.lVal, 5);
    }
    EXPECT_EQ(object.refs, 1);
}

TEST(VariantTest, ByReferencePointsWithoutOwning) {
    ScriptedObject object;
    VARIANT target = VARIANT::Object(&object);
    {
        VARIANT ref = VARIANT::ByRef(&target);
        EXPECT_EQ(ref.vt, VT_BYREF | VT_VARIANT);
        EXPECT_EQ(ref.pvarVal, &target);
        VARIANT copy = ref;
        EXPECT_EQ(object.refs, 2);
    }
    EXPECT_EQ(object.refs, 2);
    target.Clear();
    EXPECT_EQ(object.refs, 1);
    EXPECT_EQ(target.vt, VT_EMPTY);
}

TEST(DispatchDriverTest, PassesArgumentsLastFirst) {
    ScriptedObject object;
    DispatchDriver driver(&object, true);
    driver.Invoke(2004, DISPATCH_METHOD,
                  {VARIANT::String("deck.pptx"), VARIANT::Int(0), VARIANT::Int(-1), VARIANT::Int(0)});
    ASSERT_EQ(object.lastArgs.size(), 4u);
    EXPECT_EQ(object.lastArgs[3].vt, VT_BSTR);
    EXPECT_EQ(object.lastArgs[3].bstrVal, "deck.pptx");
    EXPECT_EQ(object.lastArgs[2].lVal, 0);
    EXPECT_EQ(object.lastArgs[1].lVal, -1);
    EXPECT_EQ(object.lastArgs[0].lVal, 0);
    EXPECT_EQ(object.lastFlags, DISPATCH_METHOD);
    EXPECT_TRUE(object.lastNamed.empty());
}

TEST(DispatchDriverTest, PropertyPutNamesItsValue) {
    ScriptedObject object;
    DispatchDriver driver(&object, true);
    driver.SetFloatProperty(2005, 2.5f);
    EXPECT_EQ(object.lastFlags, DISPATCH_PROPERTYPUT);
    ASSERT_EQ(object.lastNamed.size(), 1u);
    EXPECT_EQ(object.lastNamed[0], DISPID_PROPERTYPUT);
    ASSERT_EQ(object.lastArgs.size(), 1u);
    EXPECT_EQ(object.lastArgs[0].vt, VT_R4);
    EXPECT_FLOAT_EQ(object.lastArgs[0].fltVal, 2.5f);
}

TEST(DispatchDriverTest, ObjectResultsComeWithTheirOwnReference) {
    ScriptedObject object, child;
    object.onInvoke = [&](DISPID, std::uint16_t, DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
        *result = VARIANT::Object(&child);
        return S_OK;
    };
    DispatchDriver driver(&object, true);
    {
        DispatchDriver held(driver.GetDispatchProperty(2001));
        EXPECT_EQ(held.m_lpDispatch, &child);
        EXPECT_EQ(child.refs, 2);
    }
    EXPECT_EQ(child.refs, 1);
    EXPECT_EQ(object.refs, 2);   // the driver's reference
}

TEST(DispatchDriverTest, LongResultsAndTypeMismatch) {
    ScriptedObject object;
    VARIANT answer = VARIANT::Int(7);
    object.onInvoke = [&](DISPID, std::uint16_t, DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
        *result = answer;
        return S_OK;
    };
    DispatchDriver driver(&object, true);
    EXPECT_EQ(driver.GetLongProperty(11), 7);
    answer = VARIANT::String("seven");
    try {
        driver.GetLongProperty(11);
        FAIL() << "no exception";
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.Result(), DISP_E_TYPEMISMATCH);
    }
}

// Each failure: what the object returns, and the result the exception must carry.
struct FailureCase {
    HRESULT returned;
    HRESULT excepCode;
    const char* excepText;
    HRESULT expected;
    const char* expectedText;   // part of what() ("" = anything)
};

class DispatchFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DispatchFailureTest, ThrowsWithTheEnginesResultAndText) {
    const FailureCase& c = GetParam();
    ScriptedObject object;
    object.onInvoke = [&](DISPID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO* excep) {
        if (excep) {
            excep->scode = c.excepCode;
            excep->description = c.excepText;
        }
        return c.returned;
    };
    DispatchDriver driver(&object, true);
    try {
        driver.InvokeMethod(2021);
        FAIL() << "no exception";
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.Result(), c.expected);
        EXPECT_NE(std::string(e.what()).find(c.expectedText), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, DispatchFailureTest,
                         ::testing::Values(FailureCase{DISP_E_EXCEPTION, RPC_E_DISCONNECTED, "Application.Quit : gone",
                                                       RPC_E_DISCONNECTED, "gone"},
                                           FailureCase{DISP_E_EXCEPTION, 0, "", DISP_E_EXCEPTION, ""},
                                           FailureCase{DISP_E_MEMBERNOTFOUND, 0, "", DISP_E_MEMBERNOTFOUND, "2021"},
                                           FailureCase{E_INVALIDARG, 0, "", E_INVALIDARG, "0x80070057"}));

TEST(DispatchDriverTest, NoObjectIsAFailureNotACrash) {
    DispatchDriver driver;
    EXPECT_THROW(driver.InvokeMethod(1), DispatchException);
    EXPECT_FALSE(driver.CreateDispatch("Nobody.Registered"));
}

TEST(DispatchDriverTest, AttachDetachAndRelease) {
    ScriptedObject object;
    {
        DispatchDriver driver;
        driver.AttachDispatch(&object);   // takes over the test's reference
        DispatchDriver copy = driver;
        EXPECT_EQ(object.refs, 2);
        IDispatch* detached = copy.DetachDispatch();
        EXPECT_EQ(detached, &object);
        EXPECT_EQ(copy.m_lpDispatch, nullptr);
        detached->Release();
        object.AddRef();   // one for the test to keep: the driver releases the one it took over
    }
    EXPECT_EQ(object.refs, 1);
}

TEST(ApartmentTest, CountsPerThreadAndCreationNeedsOne) {
    static ScriptedObject made;
    CLSID clsid{0x1234, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    RegisterClassObject("Velmora.Test.Object", clsid, [](IDispatch** object) {
        made.AddRef();
        *object = &made;
        return S_OK;
    });
    CLSID found;
    ASSERT_EQ(CLSIDFromProgID("velmora.TEST.object", &found), S_OK);   // without regard to case
    EXPECT_EQ(found, clsid);
    EXPECT_EQ(CLSIDFromProgID("Velmora.Test.Missing", &found), CO_E_CLASSSTRING);

    IDispatch* object = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, &object), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(), S_OK);
    EXPECT_EQ(CoInitialize(), S_FALSE);
    EXPECT_EQ(CoCreateInstance(clsid, &object), S_OK);
    EXPECT_EQ(object, &made);
    object->Release();

    std::thread other([&] {
        EXPECT_FALSE(CoIsInitialized());   // another thread has an apartment of its own
        DispatchDriver driver;
        EXPECT_FALSE(driver.CreateDispatch("Velmora.Test.Object"));
    });
    other.join();

    CoUninitialize();
    EXPECT_TRUE(CoIsInitialized());
    {
        DispatchDriver driver;
        EXPECT_TRUE(driver.CreateDispatch("VELMORA.Test.Object"));
        EXPECT_EQ(driver.m_lpDispatch, &made);
    }
    CoUninitialize();
    EXPECT_FALSE(CoIsInitialized());
    EXPECT_EQ(made.refs, 1);
}

TEST(ApartmentTest, AFactoryThatThrowsIsAFailedCreation) {
    CLSID clsid{0x4321, 1, 2, {1, 2, 3, 4, 5, 6, 7, 9}};
    RegisterClassObject("Velmora.Test.Throws", clsid, [](IDispatch**) -> HRESULT { throw std::runtime_error("no"); });
    CoInitialize();
    IDispatch* object = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, &object), E_FAIL);
    EXPECT_EQ(object, nullptr);
    CLSID unknown{0x9999, 1, 2, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(CoCreateInstance(unknown, &object), REGDB_E_CLASSNOTREG);
    CoUninitialize();
}

TEST(GuidTest, Formats) {
    GUID g{0x914934C2, 0x5A91, 0x11CF, {0x87, 0x00, 0x00, 0xAA, 0x00, 0x60, 0x26, 0x3B}};
    EXPECT_EQ(GuidToString(g), "{914934C2-5A91-11CF-8700-00AA0060263B}");
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
