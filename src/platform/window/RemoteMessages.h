#pragma once
// Registered messages between processes, as X11 ClientMessage events (internal to
// src/platform/window; Messages.cpp decides when a message leaves the process).
//
// A request: message_type = the message number, format 32, data = wParam, lParam, the sender's
// reply window (0 for a post), a serial. Only 32 bits of wParam and lParam travel.
// A reply: message_type = the atom "_VELMORA_MESSAGE_REPLY", data = serial, result, message.
// A window names the messages it takes from other processes in its property
// "_VELMORA_MESSAGES" (CARDINAL list); a window without the message there does not know it
// and answers 0 at once, as a window procedure's default handling would.
//
// Thread-safety: any thread; each uses its own X connection.

#include "platform/window/WindowHandle.h"

#include <vector>

namespace platform::remote {

// Sends and waits up to timeoutMs for the reply. False when the window is gone, there is no
// display, or no reply came in time (the window's process is busy or hung).
bool Send(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam, unsigned int timeoutMs, LRESULT* result);
// Queues the message at the window; false when the window is gone or there is no display.
bool Post(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam);
// Answers a request that carried a reply window.
void Reply(HWND replyWindow, unsigned long serial, unsigned int message, LRESULT result);
// Publishes the messages a window of ours takes from other processes (none: withdraws the offer).
void Advertise(HWND window, const std::vector<unsigned int>& messages);

}   // namespace platform::remote
