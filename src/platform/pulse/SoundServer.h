#pragma once
// A connection to the desktop's sound server (PulseAudio, or PipeWire's PulseAudio service),
// the one the desktop's programs play to: PULSE_SERVER, else the one under XDG_RUNTIME_DIR.
// It never starts a server. Every call waits for the server's answer, bounded.
//
// Thread-safety: one connection per thread; SoundServerAnswers from any thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::pulse {

// Whether a sound server answers within a short time.
bool SoundServerAnswers();

class SoundServer {
public:
    // None when no server answers within `timeout`.
    static std::unique_ptr<SoundServer> Connect(std::chrono::milliseconds timeout = std::chrono::seconds(2));
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Loads a module; its index, or none (the server refused or did not answer).
    std::optional<std::uint32_t> LoadModule(const std::string& name, const std::string& arguments);
    bool UnloadModule(std::uint32_t index);
    // The module that owns the sink of that name, when there is such a sink.
    std::optional<std::uint32_t> SinkOwner(const std::string& sinkName);

private:
    struct State;
    explicit SoundServer(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}   // namespace platform::pulse
