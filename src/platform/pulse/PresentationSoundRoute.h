#pragma once
// Where the presentation's own sound goes while it is recorded: the office plays into a null
// sink of ours (its PULSE_SINK), a loopback carries that on to the user's default sink so the
// user still hears it, and the recording takes the sink's monitor. With the microphone, a
// second null sink is fed by two loopbacks, from that monitor and from the default source, and
// its monitor is recorded: one source for the capture, the two already mixed.
//
// The sinks have fixed names (one desktop program records at a time); a sink left over by a
// program that ended without tidying is taken away first.
//
// Thread-safety: made and destroyed on one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::pulse {

class SoundServer;

enum class RoutedSound { None, Presentation, PresentationAndMicrophone };

inline constexpr const char* kPresentationSink = "velmora_presentation";
inline constexpr const char* kPresentationAndMicrophoneSink = "velmora_presentation_and_microphone";

// The source a recording of that routed sound records ("<sink>.monitor"); "" for None.
std::string RecordedSourceOf(RoutedSound sound);

class PresentationSoundRoute {
public:
    // None (with the reason in *problem) when no sound server answers or it refuses a module.
    static std::unique_ptr<PresentationSoundRoute> Create(RoutedSound sound, std::string* problem);
    ~PresentationSoundRoute();   // unloads what it loaded, the last first
    PresentationSoundRoute(const PresentationSoundRoute&) = delete;
    PresentationSoundRoute& operator=(const PresentationSoundRoute&) = delete;

    // What the office is to play into (its PULSE_SINK).
    static const char* PlaybackSink() { return kPresentationSink; }

private:
    PresentationSoundRoute() = default;
    std::unique_ptr<SoundServer> m_server;
    std::vector<std::uint32_t> m_modules;
};

}   // namespace platform::pulse
