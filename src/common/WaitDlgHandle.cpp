#include "common/WaitDlgHandle.h"

std::atomic<platform::HWND> g_hWaitDlg{0};
