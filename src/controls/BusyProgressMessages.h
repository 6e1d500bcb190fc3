#pragma once
// The window messages of the busy progress bar: WM_USER+1 to WM_USER+20, one per operation of
// CBusyProgressCtrl, sent or posted to the bar's window handle (CBusyProgressCtrl::GetSafeHwnd)
// through the message layer. Every one is answered 0.
//
//   message                         wParam                     lParam
//   BPM_SETBLOCKCOUNT        0x401  block count
//   BPM_SETPOSITION          0x402  position (int)
//   BPM_SETBLOCKGAP          0x403  gap in pixels
//   BPM_SETSTEPDELAY         0x404  milliseconds
//   BPM_SETPROGRESSRANGE     0x405  lower bound (int)          upper bound (int)
//   BPM_SETDISPLAYMODE       0x406  1 busy, 2 progress
//   BPM_STARTANIMATION       0x407
//   BPM_STOPANIMATION        0x408
//   BPM_STEP                 0x409
//   BPM_SETBUSYPATTERN       0x40A  1 bounce, 2 forward loop, 4 backward loop
//   BPM_SETFILLSTYLE         0x40B  1 single block, 2 filling row
//   BPM_SETSTEPSPERBLOCK     0x40C  steps
//   BPM_SETBACKGROUNDCOLOUR  0x40D  COLORREF
//   BPM_SETBLOCKFILLCOLOUR   0x40E  COLORREF
//   BPM_SETBLOCKEDGECOLOUR   0x40F  COLORREF
//   BPM_SETACTIVEFILLCOLOUR  0x410  COLORREF
//   BPM_SETACTIVEEDGECOLOUR  0x411  COLORREF
//   BPM_RECALCLAYOUT         0x412
//   BPM_RESETPOSITION        0x413
//   BPM_FOLLOWSYSBACKGROUND  0x414  nonzero on, 0 off
//
// Only 32 bits of wParam and lParam count: signed values are taken as 32-bit ints.
// Thread-safety: the numbers and colour helpers may be used from any thread.

#include "platform/window/Messages.h"
#include "platform/window/WindowHandle.h"

#include <QColor>

#include <cstdint>

class CBusyProgressCtrl;

namespace controls {

inline constexpr unsigned int WM_USER = 0x400;

inline constexpr unsigned int BPM_SETBLOCKCOUNT = WM_USER + 1;
inline constexpr unsigned int BPM_SETPOSITION = WM_USER + 2;
inline constexpr unsigned int BPM_SETBLOCKGAP = WM_USER + 3;
inline constexpr unsigned int BPM_SETSTEPDELAY = WM_USER + 4;
inline constexpr unsigned int BPM_SETPROGRESSRANGE = WM_USER + 5;
inline constexpr unsigned int BPM_SETDISPLAYMODE = WM_USER + 6;
inline constexpr unsigned int BPM_STARTANIMATION = WM_USER + 7;
inline constexpr unsigned int BPM_STOPANIMATION = WM_USER + 8;
inline constexpr unsigned int BPM_STEP = WM_USER + 9;
inline constexpr unsigned int BPM_SETBUSYPATTERN = WM_USER + 10;
inline constexpr unsigned int BPM_SETFILLSTYLE = WM_USER + 11;
inline constexpr unsigned int BPM_SETSTEPSPERBLOCK = WM_USER + 12;
inline constexpr unsigned int BPM_SETBACKGROUNDCOLOUR = WM_USER + 13;
inline constexpr unsigned int BPM_SETBLOCKFILLCOLOUR = WM_USER + 14;
inline constexpr unsigned int BPM_SETBLOCKEDGECOLOUR = WM_USER + 15;
inline constexpr unsigned int BPM_SETACTIVEFILLCOLOUR = WM_USER + 16;
inline constexpr unsigned int BPM_SETACTIVEEDGECOLOUR = WM_USER + 17;
inline constexpr unsigned int BPM_RECALCLAYOUT = WM_USER + 18;
inline constexpr unsigned int BPM_RESETPOSITION = WM_USER + 19;
inline constexpr unsigned int BPM_FOLLOWSYSBACKGROUND = WM_USER + 20;

// A colour as the messages carry it: 0x00bbggrr.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}
inline QColor ColourFromRef(COLORREF c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }
inline COLORREF RefFromColour(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// The 32-bit int a message parameter carries.
inline int IntParam(std::uintptr_t v) { return static_cast<int>(static_cast<std::uint32_t>(v)); }
inline int IntParam(std::intptr_t v) { return static_cast<int>(static_cast<std::uint32_t>(v)); }

// ---- the bar's own end of the message layer --------------------------------------------------

// The message number of one animation step, posted by the bar's worker to the bar (wParam: the
// worker's generation, so a late step of an ended worker changes nothing).
unsigned int AnimationStepMessage();

// Delivers the bar's messages to it on its own thread. Owned by the bar.
class BusyProgressMessageTarget : public platform::MessageTarget {
public:
    explicit BusyProgressMessageTarget(CBusyProgressCtrl& bar);

protected:
    bool OnRegisteredMessage(unsigned int message, platform::WPARAM wParam, platform::LPARAM lParam,
                             platform::LRESULT& result) override;

private:
    CBusyProgressCtrl& m_bar;
};

}   // namespace controls
