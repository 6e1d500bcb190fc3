#include "platform/office/OfficeAutomationServer.h"

#include "platform/debug/DebugOutput.h"
#include "platform/office/OfficeError.h"
#include "platform/office/OfficeOptions.h"
#include "platform/office/automation/ApplicationObject.h"
#include "platform/office/automation/AutomationCore.h"
#include "platform/registry/RegistryKey.h"

namespace platform::office {

using namespace platform::com;

const CLSID CLSID_OfficeApplication = {0x6E3C1B52, 0x8F4D, 0x4A7E, {0x9C, 0x21, 0x5B, 0x0D, 0x7A, 0x34, 0xE1, 0x96}};
const IID DIID_ApplicationEvents = {0x914934C2, 0x5A91, 0x11CF, {0x87, 0x00, 0x00, 0xAA, 0x00, 0x60, 0x26, 0x3B}};

namespace {

HRESULT CreateApplication(IDispatch** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    try {
        auto core = AutomationCore::Create(GetOfficeOptions());
        *object = static_cast<AutomationObject*>(new ApplicationObject(core));
        return S_OK;
    } catch (const OfficeError& e) {
        OutputDebugStringF("office: the automation server did not start: %s\n", e.what());
        return e.Result() == E_FAIL ? CO_E_SERVER_EXEC_FAILURE : e.Result();
    } catch (const std::exception& e) {
        OutputDebugStringF("office: the automation server did not start: %s\n", e.what());
        return CO_E_SERVER_EXEC_FAILURE;
    }
}

bool WriteDefault(const std::string& path, const std::string& value) {
    auto key = registry::Key::Create(registry::Root::ClassesRoot, path);
    if (!key) return false;
    auto bytes = registry::EncodeString(value);
    return key->Set("", registry::REG_SZ, bytes);
}

}   // namespace

bool RegisterOfficeAutomationServer() {
    RegisterClassObject(kApplicationProgId, CLSID_OfficeApplication, CreateApplication);
    RegisterClassObject(kVersionedApplicationProgId, CLSID_OfficeApplication, CreateApplication);
    bool written =
        WriteDefault("Powerpoint.Application\\CurVer", kVersionedApplicationProgId) &&
        WriteDefault("Powerpoint.Application\\CLSID", GuidToString(CLSID_OfficeApplication)) &&
        WriteDefault(std::string(kVersionedApplicationProgId) + "\\CLSID", GuidToString(CLSID_OfficeApplication));
    if (!written) OutputDebugString("office: could not register the automation server in the registry\n");
    return written;
}

}   // namespace platform::office
