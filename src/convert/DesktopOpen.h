#pragma once
// Opening a file or folder with the desktop's default program (xdg-open), the way the shell's
// "open" verb does: the path is one argument of its own, no shell ever reads it. The opener is
// let go at once (it may become the player itself) and reaped whenever it ends.
// Thread-safety: any thread.

#include <string>

// False when no opener is found on PATH or it cannot be started (errorCode then holds errno).
bool OpenWithDesktop(const std::string& path, int* errorCode = nullptr);
