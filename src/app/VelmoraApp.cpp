#include "app/VelmoraApp.h"

#include "app/StartupArguments.h"
#include "common/RegisteredMessages.h"
#include "platform/debug/DebugOutput.h"
#include "platform/office/OfficeAutomationServer.h"
#include "platform/sync/NamedMutex.h"
#include "resources/StringTable.h"
#include "platform/x11/XConnection.h"
#include "platform/window/Messages.h"
#include "platform/window/Windows.h"
#include "resources/Resources.h"
#include "wizard/WizardPropSheet.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <vector>

ContainerArguments TakeContainerArguments(CWizardPropSheet& sheet) {
    ContainerArguments arguments;
    arguments.presentationFile = sheet.FilePropPage().PPTFileName();
    arguments.captureMode = sheet.PPTSettingPage().SlideShowCaptureMode();
    arguments.slideInterval = static_cast<float>(sheet.PPTSettingPage().TimeinSec() + 1);
    arguments.videoWidth = sheet.AVSettingPage().ResolutionWidth();
    arguments.videoHeight = sheet.AVSettingPage().ResolutionHeight();
    arguments.recordAutomatically = sheet.FinishPage().RecordAutomatically() == 1;
    return arguments;
}

CVelmoraApp::CVelmoraApp() { QCoreApplication::setApplicationName(kApplicationName); }

CVelmoraApp::~CVelmoraApp() = default;

bool CVelmoraApp::InitInstance(int& argc, char** argv) {
    const StartupRequest request = ParseStartupArguments(std::vector<std::string>(argv + (argc > 0), argv + argc));
    if (request.action == StartupRequest::Action::ShowHelp) {
        std::fputs(StartupUsage().c_str(), stdout);
        return false;
    }
    if (request.action == StartupRequest::Action::ShowVersion) {
        std::fputs(StartupVersion().c_str(), stdout);
        return false;
    }
    if (!request.notice.empty()) std::fprintf(stderr, "velmora: %s\n", request.notice.c_str());

    m_instanceMutex = std::make_unique<platform::NamedMutex>(kInstanceMutexName);
    const auto outcome = m_instanceMutex->Outcome();
    if (outcome == platform::NamedMutex::Result::AccessDenied) {
        // No running copy of ours holds it: nothing would come to the front, so the user is told.
        platform::x11::InitXlib();
        int toolkitArgc = 1;
        char* toolkitArgv[] = {argc > 0 ? argv[0] : const_cast<char*>(kApplicationName), nullptr};
        QApplication application(toolkitArgc, toolkitArgv);
        QMessageBox::warning(nullptr, QString::fromStdString(resources::LoadString(resources::IDS_APP_TITLE)),
                             QString::fromStdString(resources::LoadString(resources::IDS_INSTANCE_LOCK_UNUSABLE) +
                                                    m_instanceMutex->LockFilePath()));
        return false;
    }
    if (outcome == platform::NamedMutex::Result::AlreadyExists) {
        platform::HWND running = 0;
        platform::EnumWindows([&running](platform::HWND window) {
            return FindRunningInstanceProc(window, reinterpret_cast<platform::LPARAM>(&running));
        });
        if (running) {
            platform::SetForegroundWindow(running);
            if (platform::IsIconic(running)) platform::RestoreWindow(running);
        }
        // The running wizard may hold a choice of its own, or be recording: a presentation is
        // not pushed into it.
        if (!request.presentation.empty())
            std::fprintf(stderr,
                         "velmora: Velmora is already running%s; %s was not handed to it: choose it there with "
                         "Browse\n",
                         running ? " and is brought to the front" : "", request.presentation.c_str());
        return false;
    }

    // Common controls need no preparation; the toolkit's start-up is the application object
    // of Qt, which lives as long as the main flow. Hosting the slide show engine means making
    // its automation object known under the identifiers the container asks for.
    // The toolkit takes no options from the command line: an option such as
    // -display would put Qt's windows on another display than the rest of the program talks to.
    // (Xlib is made thread-safe before Qt opens its connection.)
    platform::x11::InitXlib();
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argc > 0 ? argv[0] : const_cast<char*>(kApplicationName), nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    platform::office::RegisterOfficeAutomationServer();
    RunWizardAndCapture(request.presentation);
    return false;
}

void CVelmoraApp::RunWizardAndCapture(const std::string& presentation) {
    CWizardPropSheet sheet(resources::IDS_APP_TITLE, nullptr, 0);
    sheet.SetWizardMode();
    if (!presentation.empty()) sheet.FilePropPage().SetPresentation(presentation);
    if (sheet.DoModal() != ID_WIZFINISH) return;

    // The recorder and the conversion read these back from the store, so they are written
    // before the container opens.
    sheet.FilePropPage().SaveSettings();
    sheet.AVSettingPage().SaveSettings();
    sheet.PPTSettingPage().SaveSettings();
    sheet.FinishPage().SaveSettings();

    RunContainer(TakeContainerArguments(sheet));
}

bool CVelmoraApp::FindRunningInstanceProc(platform::HWND window, platform::LPARAM context) {
    platform::LRESULT result = 0;
    if (platform::SendMessageTimeout(window, UWM_ONE_INSTANCE, 0, 0, kInstanceQueryTimeoutMs, &result) &&
        result == static_cast<platform::LRESULT>(UWM_ONE_INSTANCE)) {
        *reinterpret_cast<platform::HWND*>(context) = window;
        return false;
    }
    return true;
}
