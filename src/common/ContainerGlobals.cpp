#include "common/ContainerGlobals.h"

#include "platform/window/Windows.h"

std::atomic<platform::HWND> g_hContainerWnd{0};
std::atomic<PublishedToolBar*> g_pContainerToolBar{nullptr};
EventHandleSlot g_hDlgPositionedEvent;
std::atomic<bool> g_bRecorderErrorShown{false};
std::atomic<bool> g_bSlideShowEnded{false};
std::atomic<std::int64_t> g_nNextShowMomentMs{-1};

bool GetCaptureRect(platform::HWND container, platform::RECT& rect) {
    platform::RECT client;
    if (!platform::GetClientRectOnScreen(container, client)) return false;
    int buttonHeight = 23;
    if (PublishedToolBar* toolBar = g_pContainerToolBar.load(); toolBar && toolBar->ButtonHeight() > 0)
        buttonHeight = toolBar->ButtonHeight();
    client.bottom -= 2 * buttonHeight;
    rect = client;
    return true;
}
