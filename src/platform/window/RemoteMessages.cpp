#include "platform/window/RemoteMessages.h"

#include "platform/debug/DebugOutput.h"
#include "platform/x11/XConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>

namespace platform::remote {
namespace {

constexpr const char* kAcceptedProperty = "_VELMORA_MESSAGES";
constexpr const char* kReplyType = "_VELMORA_MESSAGE_REPLY";

std::atomic<unsigned long> g_nextSerial{1};

// Whether the window takes the message from other processes; exists tells whether the window
// is there at all.
bool WindowKnowsMessage(Display* display, Window window, unsigned int message, bool& exists) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, x11::InternAtom(display, kAcceptedProperty), 0, 1024, False,
                                    XA_CARDINAL, &type, &format, &count, &after, &data);
    exists = status == Success;
    bool knows = false;
    if (exists && data && format == 32) {
        const long* numbers = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count && !knows; ++i) knows = static_cast<unsigned long>(numbers[i]) == message;
    }
    if (data) XFree(data);
    return knows;
}

bool SendRequest(Display* display, Window window, unsigned int message, WPARAM wParam, LPARAM lParam,
                 Window replyWindow, unsigned long serial) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(static_cast<std::uint32_t>(wParam));
    event.xclient.data.l[1] = static_cast<long>(static_cast<std::uint32_t>(lParam));
    event.xclient.data.l[2] = static_cast<long>(replyWindow);
    event.xclient.data.l[3] = static_cast<long>(serial & 0xFFFFFFFFul);
    x11::ErrorTrap trap(display);
    // An empty event mask delivers the event to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    return !trap.Failed();
}

bool WaitForReply(Display* display, Window replyWindow, unsigned long serial, unsigned int timeoutMs, LRESULT* result) {
    const Atom replyType = x11::InternAtom(display, kReplyType);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != ClientMessage || event.xclient.window != replyWindow ||
                event.xclient.message_type != replyType || event.xclient.format != 32)
                continue;
            // A late reply to an earlier, timed-out request is dropped here.
            if (static_cast<unsigned long>(event.xclient.data.l[0] & 0xFFFFFFFFl) != (serial & 0xFFFFFFFFul)) continue;
            if (result) *result = static_cast<std::int32_t>(event.xclient.data.l[1] & 0xFFFFFFFFl);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) return false;
    }
}

}   // namespace

bool Send(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam, unsigned int timeoutMs, LRESULT* result) {
    if (result) *result = 0;
    Display* display = x11::ThreadDisplay();
    if (!display || !window) return false;
    bool exists = false;
    if (!WindowKnowsMessage(display, window, message, exists)) return exists;
    Window replyWindow = x11::ThreadReplyWindow(display);
    if (!replyWindow) return false;
    const unsigned long serial = g_nextSerial.fetch_add(1);
    if (!SendRequest(display, window, message, wParam, lParam, replyWindow, serial)) return false;
    return WaitForReply(display, replyWindow, serial, timeoutMs, result);
}

bool Post(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam) {
    Display* display = x11::ThreadDisplay();
    if (!display || !window) return false;
    bool exists = false;
    if (!WindowKnowsMessage(display, window, message, exists)) return exists;
    return SendRequest(display, window, message, wParam, lParam, 0, 0);
}

void Reply(HWND replyWindow, unsigned long serial, unsigned int message, LRESULT result) {
    Display* display = x11::ThreadDisplay();
    if (!display || !replyWindow) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = replyWindow;
    event.xclient.message_type = x11::InternAtom(display, kReplyType);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(serial & 0xFFFFFFFFul);
    event.xclient.data.l[1] = static_cast<long>(static_cast<std::uint32_t>(result));
    event.xclient.data.l[2] = static_cast<long>(message);
    x11::ErrorTrap trap(display);
    XSendEvent(display, replyWindow, False, NoEventMask, &event);
    if (trap.Failed()) OutputDebugString("Messages: the sender's reply window is gone\n");
}

void Advertise(HWND window, const std::vector<unsigned int>& messages) {
    Display* display = x11::ThreadDisplay();
    if (!display || !window) return;
    std::vector<long> numbers(messages.begin(), messages.end());
    x11::ErrorTrap trap(display);
    if (numbers.empty()) XDeleteProperty(display, window, x11::InternAtom(display, kAcceptedProperty));
    else
        XChangeProperty(display, window, x11::InternAtom(display, kAcceptedProperty), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(numbers.data()), static_cast<int>(numbers.size()));
    // A window that is gone takes nothing anyway; only a failed offer is worth a word.
    if (trap.Failed() && !numbers.empty())
        OutputDebugStringF("Messages: cannot publish the messages of window 0x%lx\n", window);
}

}   // namespace platform::remote
