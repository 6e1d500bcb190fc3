#include "platform/capture/RepaintWait.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <poll.h>

namespace platform {

struct RepaintWatch::Impl {
    Display* display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
};

RepaintWatch::RepaintWatch(HWND window) : m_impl(std::make_unique<Impl>()) {
    if (!window) return;
    m_impl->display = XOpenDisplay(nullptr);
    if (!m_impl->display) return;
    int errorBase = 0;
    if (!XDamageQueryExtension(m_impl->display, &m_impl->eventBase, &errorBase)) return;
    m_impl->damage = XDamageCreate(m_impl->display, Window(window), XDamageReportNonEmpty);
    XSync(m_impl->display, False);
}

RepaintWatch::~RepaintWatch() {
    if (!m_impl->display) return;
    if (m_impl->damage) XDamageDestroy(m_impl->display, m_impl->damage);
    XSync(m_impl->display, False);
    XCloseDisplay(m_impl->display);
}

void RepaintWatch::Forget() {
    Display* display = m_impl->display;
    if (!display || !m_impl->damage) return;
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    XDamageSubtract(display, m_impl->damage, None, None);
    XSync(display, False);
}

bool RepaintWatch::Wait(int quietMs, int timeoutMs) {
    Display* display = m_impl->display;
    if (!display || !m_impl->damage) return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool drawn = false;
    auto lastDrawing = Clock::now();
    while (Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == m_impl->eventBase + XDamageNotify) {
                drawn = true;
                lastDrawing = Clock::now();
                XDamageSubtract(display, m_impl->damage, None, None);   // report the next drawing too
            }
        }
        if (drawn && Clock::now() - lastDrawing >= std::chrono::milliseconds(quietMs)) return true;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, 10);
    }
    return false;
}

}  // namespace platform
