#include "app/VelmoraApp.h"
#include "platform/desktop/X11Session.h"

// Constructed during static initialisation, after the registered messages exist.
CVelmoraApp theApp;

int main(int argc, char** argv) {
    // Before Qt picks its platform: in a Wayland session we still need X11 windows (XWayland).
    platform::desktop::PreferX11Session();
    // Start-up always reports false: the process ends when the main flow (or a second
    // instance's search) is done.
    theApp.InitInstance(argc, argv);
    return 0;
}
