#include "platform/debug/DebugOutput.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

DebugSink& CurrentSink() {
    static DebugSink sink;
    return sink;
}

}   // namespace

void OutputDebugString(std::string_view text) {
    std::lock_guard lock(SinkMutex());
    if (CurrentSink()) {
        CurrentSink()(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}

void OutputDebugStringF(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    OutputDebugString(std::string_view(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1)));
}

void OutputCaughtException(std::string_view text) {
    OutputDebugString(text);
    if (!std::current_exception()) return;
    try {
        throw;
    } catch (const std::exception& e) {
        OutputDebugStringF("  (%s)\n", e.what());
    } catch (...) {}
}

DebugSink SetDebugSink(DebugSink sink) {
    std::lock_guard lock(SinkMutex());
    DebugSink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

struct DebugCapture::State {
    mutable std::mutex mutex;
    std::vector<std::string> texts;
};

DebugCapture::DebugCapture() : m_state(new State) {
    State* state = m_state;
    m_previous = SetDebugSink([state](std::string_view text) {
        std::lock_guard lock(state->mutex);
        state->texts.emplace_back(text);
    });
}

DebugCapture::~DebugCapture() {
    SetDebugSink(std::move(m_previous));
    delete m_state;
}

std::string DebugCapture::Text() const {
    std::lock_guard lock(m_state->mutex);
    std::string all;
    for (const auto& t : m_state->texts) all += t;
    return all;
}

bool DebugCapture::Contains(std::string_view text) const { return Count(text) > 0; }

int DebugCapture::Count(std::string_view text) const {
    std::lock_guard lock(m_state->mutex);
    int n = 0;
    for (const auto& t : m_state->texts)
        if (t.find(text) != std::string::npos) ++n;
    return n;
}

void DebugCapture::Clear() {
    std::lock_guard lock(m_state->mutex);
    m_state->texts.clear();
}

}   // namespace platform
