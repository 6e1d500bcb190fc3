#include "convert/WaitDlgHandle.h"

std::atomic<platform::HWND> g_hWaitDlg{0};
