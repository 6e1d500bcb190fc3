#include "app/VelmoraApp.h"

#include "recorder/Recorder.h"
#include "slideshow/PptContainerDlg.h"

void RunContainer(const ContainerArguments& arguments) {
    RegisterContainerClass();
    {
        CPptContainerDlg container(arguments.presentationFile, arguments.captureMode, arguments.slideInterval,
                                   arguments.videoWidth, arguments.videoHeight, arguments.recordAutomatically, nullptr);
        // Its result is not used; destroying it releases the recorder.
        container.DoModal();
    }
    // The capture thread still finishes a few steps after it reports the end of capture:
    // let it end before the process does, so the saved recording is complete.
    CRecorder::WaitForCaptureThreads(30000);
}
