#pragma once
// The debugger output of the program: every diagnostic text goes through here.
// By default each text goes to stderr as it is; tests install a sink to read them.
// Thread-safe: any thread may write, a sink is called under a lock.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

using DebugSink = std::function<void(std::string_view text)>;

// Writes one text exactly as given (callers include their own "\n" where they want one).
void OutputDebugString(std::string_view text);

// printf-style formatting of one text, then OutputDebugString.
void OutputDebugStringF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For a catch handler: writes `text` as given, then the text of the exception being handled when
// it is a std::exception ("  (what)\n"), so a fixed message keeps the cause. Outside a handler
// only the text.
void OutputCaughtException(std::string_view text);

// Installs a sink and returns the previous one; an empty sink restores stderr.
DebugSink SetDebugSink(DebugSink sink);

// Captures every text written while it lives (for tests); restores the previous sink.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::string Text() const;   // everything so far, concatenated
    bool Contains(std::string_view text) const;
    int Count(std::string_view text) const;   // how many writes contained text
    void Clear();

private:
    struct State;
    State* m_state;
    DebugSink m_previous;
};

}   // namespace platform
