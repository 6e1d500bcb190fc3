#pragma once
// Keeps the desktop from blanking or locking the screen while Velmora records it.
//
// Two holds, each taken where it exists: the X server's own screen saver (and its DPMS
// power-down) is suspended through the MIT-SCREEN-SAVER extension on a connection of our own,
// and a desktop session's screen saver (org.freedesktop.ScreenSaver on the session bus: GNOME,
// KDE Plasma, Xfce, ...) is asked for an inhibit. Both end when the last hold goes, and both end
// with the process: the X server drops a suspension when its connection closes, the session bus
// an inhibit when its client leaves.
//
// Thread-safety: holds may be taken and dropped on any thread; they are counted, so nested or
// overlapping holds (two recordings in one process) keep the screen on until the last one ends.

namespace platform::desktop {

class ScreenSaverHold {
public:
    ScreenSaverHold();
    ~ScreenSaverHold();
    ScreenSaverHold(const ScreenSaverHold&) = delete;
    ScreenSaverHold& operator=(const ScreenSaverHold&) = delete;
};

// What the process holds now (for tests and the debug output).
struct ScreenSaverHoldState {
    int holds = 0;                   // live ScreenSaverHold objects
    bool xSuspended = false;         // the X screen saver is suspended by us
    bool sessionInhibited = false;   // the session's screen saver holds our inhibit
};
ScreenSaverHoldState CurrentScreenSaverHold();

}   // namespace platform::desktop
