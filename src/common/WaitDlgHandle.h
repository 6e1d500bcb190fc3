#pragma once
// The progress dialog's window while it is open, 0 otherwise. Written by the progress dialog on
// the main thread; read by the recorder's thread as the target of its messages.

#include "platform/window/WindowHandle.h"

#include <atomic>

extern std::atomic<platform::HWND> g_hWaitDlg;
