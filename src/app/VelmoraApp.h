#pragma once
// The application object: the single-instance rule and the main flow from the wizard to the
// slide show container. Everything runs on the main thread.

#include "platform/window/WindowHandle.h"

#include <memory>
#include <string>

namespace platform {
class NamedMutex;
}
class CWizardPropSheet;

inline constexpr const char* kApplicationName = "Velmora";
inline constexpr const char* kInstanceMutexName = "Velmora-{B9FF89DA-C7FA-4f20-9836-015B822AFA6D}";
// How long a second start waits for each window's answer to the running-instance question.
inline constexpr unsigned int kInstanceQueryTimeoutMs = 200;

// The seven values the container is built with, taken from the pages after they have saved.
struct ContainerArguments {
    std::string presentationFile;
    int captureMode = 1;
    float slideInterval = 1.0f;   // seconds: the list position plus one
    int videoWidth = 0;
    int videoHeight = 0;
    bool recordAutomatically = false;
};

ContainerArguments TakeContainerArguments(CWizardPropSheet& sheet);

// Registers the container's window class (its dialog names that class), then runs the slide
// show container modally with the arguments; returns when it has closed.
void RunContainer(const ContainerArguments& arguments);

class CVelmoraApp {
public:
    // Names the application (the caption of message boxes and the X11 WM_CLASS of its windows).
    CVelmoraApp();
    ~CVelmoraApp();
    CVelmoraApp(const CVelmoraApp&) = delete;
    CVelmoraApp& operator=(const CVelmoraApp&) = delete;

    // Start-up. A second instance brings the first one's window to the front and ends; the
    // first runs the main flow. Always false: the process then ends, there is no message loop
    // of its own. The command line may name a presentation (StartupArguments.h); the toolkit
    // gets none of it.
    bool InitInstance(int& argc, char** argv);

    // The wizard, then (after Finish) the saves and the container. Nothing is saved on Cancel.
    // A presentation given is chosen on File Properties, with its folder as the output folder.
    void RunWizardAndCapture(const std::string& presentation = {});

    // Enumeration callback of a second start. context points to a window slot that starts at 0;
    // stores the window that answers as the running instance and returns false (stop).
    static bool FindRunningInstanceProc(platform::HWND window, platform::LPARAM context);

private:
    // The first instance keeps the mutex for the life of the process.
    std::unique_ptr<platform::NamedMutex> m_instanceMutex;
};
