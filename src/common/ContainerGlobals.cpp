#include "common/ContainerGlobals.h"

#include "common/RecordingState.h"
#include "platform/window/Windows.h"

bool GetCaptureRect(platform::HWND container, platform::RECT& rect) {
    platform::RECT client;
    if (!platform::GetClientRectOnScreen(container, client)) return false;
    int buttonHeight = 23;
    if (PublishedToolBar* toolBar = g_recording.g_pContainerToolBar.load(); toolBar && toolBar->ButtonHeight() > 0)
        buttonHeight = toolBar->ButtonHeight();
    client.bottom -= 2 * buttonHeight;
    rect = client;
    return true;
}
