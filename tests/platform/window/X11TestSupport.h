#pragma once
// Shared pieces of the X11 window-layer tests.

#include "support/Process.h"
#include "support/Wait.h"
#include "platform/window/WindowHandle.h"

#include <chrono>
#include <memory>
#include <string>

namespace x11test {

inline constexpr const char* kApplicationName = "WindowLayerTest";
inline constexpr const char* kHandshakeMessage = "TEST_HANDSHAKE-{5C0A7E21-8D3B-4F1A-9E62-7B4C1D2E3F55}";
inline constexpr const char* kSumMessage = "TEST_SUM-{8E2B6D41-3A7C-4B9E-A1F0-2C5D7E9F1A66}";
inline constexpr const char* kPostedMessage = "TEST_POSTED-{1F3E5D77-6B9A-4C2D-8E0F-3A5B7C9D1E77}";
inline constexpr const char* kUnknownMessage = "TEST_UNKNOWN-{4A6C8E99-0B2D-4F6A-9C1E-5B7D9F1A3C88}";

// This binary re-run as the other process (see X11TestMain.cpp), with the window it made.
struct Helper {
    std::unique_ptr<testsupport::ChildProcess> process;
    platform::HWND window = 0;
};

inline Helper StartHelper(const std::string& mode, const std::string& messageName) {
    Helper helper;
    helper.process = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{testsupport::SelfExecutable(), "--helper", mode, messageName});
    if (auto line = helper.process->ReadLine(std::chrono::seconds(60)); line && line->rfind("window ", 0) == 0)
        helper.window = std::stoul(line->substr(7));
    return helper;
}

}   // namespace x11test
