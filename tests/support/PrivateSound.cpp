#include "support/PrivateSound.h"

#include "support/Process.h"
#include "support/Wait.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

std::string Hint(const std::string& description) {
    return description.empty() ? "" : " hint { description \"" + description + "\" }";
}

}   // namespace

PrivateAlsaConfig::PrivateAlsaConfig(const std::string& definitions, bool stock) {
    const std::filesystem::path file = m_dir / "asound.conf";
    {
        std::ofstream out(file);
        if (stock) out << "</usr/share/alsa/alsa.conf>\n";
        out << definitions << "\n";
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }
    std::filesystem::create_directories(m_dir / "run");
    const std::pair<const char*, std::string> settings[] = {
        {"ALSA_CONFIG_PATH", file.string()},
        {"HOME", m_dir.Path().string()},
        {"XDG_CONFIG_HOME", (m_dir / "config").string()},
        {"XDG_RUNTIME_DIR", (m_dir / "run").string()},
    };
    for (const auto& [name, value] : settings) {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    unsetenv("PULSE_SERVER");
}

PrivateAlsaConfig::~PrivateAlsaConfig() {
    for (const auto& [name, value] : m_saved) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
}

std::string PrivateAlsaConfig::FilePcm(const std::string& name, const std::filesystem::path& rawFile,
                                       const std::string& description) {
    return "pcm." + name + " { type file slave.pcm \"null\" file \"/dev/null\" infile \"" + rawFile.string() +
           "\" format \"raw\"" + Hint(description) + " }\n";
}

std::string PrivateAlsaConfig::StereoOnlyPcm(const std::string& name, const std::string& description) {
    // A multi PCM has exactly as many channels as it binds.
    return "pcm." + name +
           " { type multi slaves.a.pcm \"null\" slaves.a.channels 2 bindings.0.slave a bindings.0.channel 0"
           " bindings.1.slave a bindings.1.channel 1" +
           Hint(description) + " }\n";
}

std::string PrivateAlsaConfig::MuLawOnlyPcm(const std::string& name, const std::string& description) {
    // Over a linear slave, the mu-law plugin takes only mu-law samples.
    return "pcm." + name + " { type mulaw slave { pcm \"null\" format S16_LE }" + Hint(description) + " }\n";
}

std::string PrivateAlsaConfig::PulsePcm(const std::string& name, const std::string& serverSocket,
                                        const std::string& device, const std::string& description) {
    return "pcm." + name + " { type pulse server \"unix:" + serverSocket + "\" device \"" + device + "\"" +
           Hint(description) + " }\n";
}

bool PrivateAlsaConfig::MachineHasSoundCards() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec))
        if (entry.path().filename().string().rfind("controlC", 0) == 0) return true;
    return false;
}

struct PrivateSoundServer::Processes {
    std::unique_ptr<ChildProcess> server;
    std::vector<std::unique_ptr<ChildProcess>> players;
};

PrivateSoundServer::PrivateSoundServer() : m_processes(std::make_unique<Processes>()) {
    std::filesystem::create_directories(m_dir / "run");
    m_socket = m_dir / "native";
    // Its own home and runtime folder: no user's server, cookie or configuration comes in.
    const Environment environment = {{"HOME", m_dir.Path().string()},
                                     {"XDG_RUNTIME_DIR", (m_dir / "run").string()},
                                     {"XDG_CONFIG_HOME", (m_dir / "config").string()},
                                     {"PULSE_SERVER", "unix:" + m_socket.string()}};
    m_environment = environment;
    m_processes->server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--disable-shm=yes", "--log-level=error", "-L",
                                 "module-native-protocol-unix socket=" + m_socket.string() + " auth-anonymous=1", "-L",
                                 "module-null-sink sink_name=vsink rate=44100 channels=2 format=s16le"},
        environment);
    if (!m_processes->server->Started())
        throw std::runtime_error("pulseaudio did not start: " + m_processes->server->StartError());
    const bool answers = WaitFor(
        [&] {
            if (!std::filesystem::exists(m_socket)) return false;
            const RunResult sources = Run({"pactl", "list", "short", "sources"}, std::chrono::seconds(5), environment);
            return sources.exitCode == 0 && sources.out.find(kMonitor) != std::string::npos;
        },
        std::chrono::seconds(15));
    if (!answers) throw std::runtime_error("the private PulseAudio server did not answer");
}

PrivateSoundServer::~PrivateSoundServer() {
    for (auto& player : m_processes->players) player->End();
    m_processes->server->End();
}

void PrivateSoundServer::Play(const std::filesystem::path& rawFile) {
    // A short latency: with the default two seconds the sink renders, and so its monitor
    // delivers, in blocks that long.
    m_processes->players.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"pacat", "-d", "vsink", "--playback", "--raw", "--latency-msec=20", "--rate=44100",
                                 "--channels=2", "--format=s16le", rawFile.string()},
        m_environment));
    if (!m_processes->players.back()->Started())
        throw std::runtime_error("pacat did not start: " + m_processes->players.back()->StartError());
}

bool PrivateSoundServer::AddPipeSource(const std::string& name, const std::filesystem::path& pipe) {
    const RunResult loaded = Run({"pactl", "load-module", "module-pipe-source", "source_name=" + name,
                                  "file=" + pipe.string(), "rate=44100", "channels=2", "format=s16le"},
                                 std::chrono::seconds(10), m_environment);
    return loaded.exitCode == 0 && std::filesystem::exists(pipe);
}

void PrivateSoundServer::StopPlaying() {
    for (auto& player : m_processes->players) player->End();
    m_processes->players.clear();
}

}   // namespace testsupport
