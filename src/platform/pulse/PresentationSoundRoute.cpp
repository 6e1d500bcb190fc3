#include "platform/pulse/PresentationSoundRoute.h"

#include "platform/debug/DebugOutput.h"
#include "platform/pulse/SoundServer.h"

namespace platform::pulse {

namespace {

// The loopbacks keep little sound in flight: the recording follows the show closely.
constexpr const char* kLoopbackLatency = "latency_msec=30";

std::string NullSinkArguments(const char* name, const char* description) {
    return std::string("sink_name=") + name +
           " rate=44100 channels=2 format=s16le sink_properties='device.description=\"" + description + "\"'";
}

}   // namespace

std::string RecordedSourceOf(RoutedSound sound) {
    switch (sound) {
    case RoutedSound::Presentation: return std::string(kPresentationSink) + ".monitor";
    case RoutedSound::PresentationAndMicrophone: return std::string(kPresentationAndMicrophoneSink) + ".monitor";
    case RoutedSound::None: break;
    }
    return {};
}

std::unique_ptr<PresentationSoundRoute> PresentationSoundRoute::Create(RoutedSound sound, std::string* problem) {
    std::unique_ptr<PresentationSoundRoute> route(new PresentationSoundRoute());
    route->m_server = SoundServer::Connect();
    if (!route->m_server) return *problem = "no sound server answers", nullptr;
    SoundServer& server = *route->m_server;
    auto load = [&](const char* module, const std::string& arguments) {
        auto index = server.LoadModule(module, arguments);
        if (index) route->m_modules.push_back(*index);
        return index.has_value();
    };
    for (const char* sink : {kPresentationAndMicrophoneSink, kPresentationSink})
        if (auto owner = server.SinkOwner(sink)) server.UnloadModule(*owner);

    const std::string monitor = std::string(kPresentationSink) + ".monitor";
    bool ok = load("module-null-sink", NullSinkArguments(kPresentationSink, "Velmora presentation")) &&
              load("module-loopback", "source=" + monitor + " " + kLoopbackLatency + " source_dont_move=true");
    if (ok && sound == RoutedSound::PresentationAndMicrophone) {
        ok = load("module-null-sink",
                  NullSinkArguments(kPresentationAndMicrophoneSink, "Velmora presentation and microphone")) &&
             load("module-loopback", "source=" + monitor + " sink=" + kPresentationAndMicrophoneSink + " " +
                                         kLoopbackLatency + " source_dont_move=true sink_dont_move=true") &&
             load("module-loopback", std::string("sink=") + kPresentationAndMicrophoneSink + " " + kLoopbackLatency +
                                         " sink_dont_move=true");
    }
    if (!ok) return *problem = "the sound server refused the presentation's sink or its loopback", nullptr;
    OutputDebugStringF("pulse: the presentation plays into %s, recorded from %s\n", kPresentationSink,
                       RecordedSourceOf(sound).c_str());
    return route;
}

PresentationSoundRoute::~PresentationSoundRoute() {
    if (!m_server) return;
    for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it) m_server->UnloadModule(*it);
}

}   // namespace platform::pulse
