#include "app/VelmoraApp.h"

#include "slideshow/PptContainerDlg.h"

void RunContainer(const ContainerArguments& arguments) {
    RegisterContainerClass();
    CPptContainerDlg container(arguments.presentationFile, arguments.captureMode, arguments.slideInterval,
                               arguments.videoWidth, arguments.videoHeight, arguments.recordAutomatically, nullptr);
    // Its result is not used; destroying it releases the recorder.
    container.DoModal();
}
