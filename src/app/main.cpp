#include "app/VelmoraApp.h"

// Constructed during static initialisation, after the registered messages exist.
CVelmoraApp theApp;

int main(int argc, char** argv) {
    // Start-up always reports false: the process ends when the main flow (or a second
    // instance's search) is done.
    theApp.InitInstance(argc, argv);
    return 0;
}
