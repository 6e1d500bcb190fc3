#include "support/PrivateSound.h"

#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

std::string Hint(const std::string& description) {
    return description.empty() ? "" : " hint { description \"" + description + "\" }";
}

}  // namespace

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
           " bindings.1.slave a bindings.1.channel 1" + Hint(description) + " }\n";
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
    std::unique_ptr<platform::ChildProcess> server;
    std::vector<std::unique_ptr<platform::ChildProcess>> players;
};

namespace {

platform::ProcessSpec SoundProgram(const std::string& name, const std::filesystem::path& home,
                                   std::vector<std::string> arguments) {
    const auto program = platform::FindProgram(name);
    if (!program) throw std::runtime_error(name + " is not installed");
    platform::ProcessSpec spec;
    spec.program = *program;
    spec.arguments = std::move(arguments);
    spec.environment = {{"HOME", home.string()}, {"XDG_RUNTIME_DIR", (home / "run").string()},
                        {"XDG_CONFIG_HOME", (home / "config").string()}};
    spec.unsetEnvironment = {"PULSE_SERVER", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
    spec.captureOutput = false;
    return spec;
}

}  // namespace

PrivateSoundServer::PrivateSoundServer() : m_processes(std::make_unique<Processes>()) {
    std::filesystem::create_directories(m_dir / "run");
    m_socket = m_dir / "native";
    m_processes->server = std::make_unique<platform::ChildProcess>(SoundProgram(
        "pulseaudio", m_dir.Path(),
        {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
         "-L", "module-native-protocol-unix socket=" + m_socket.string() + " auth-anonymous=1",
         "-L", "module-null-sink sink_name=vsink rate=44100 channels=2 format=s16le"}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(m_socket)) {
            platform::ProcessSpec info = SoundProgram("pactl", m_dir.Path(), {"-s", "unix:" + m_socket.string(), "list", "short", "sources"});
            std::string out;
            info.captureOutput = true;
            const auto exit = platform::RunProcess(info, std::chrono::seconds(5), &out);
            if (exit && exit->Succeeded() && out.find(kMonitor) != std::string::npos) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the private PulseAudio server did not answer");
}

PrivateSoundServer::~PrivateSoundServer() {
    m_processes->players.clear();
    m_processes->server.reset();
}

void PrivateSoundServer::Play(const std::filesystem::path& rawFile) {
    m_processes->players.push_back(std::make_unique<platform::ChildProcess>(SoundProgram(
        "pacat", m_dir.Path(),
        // A short latency: with the default two seconds the sink renders, and so its monitor
        // delivers, in blocks that long at first.
        {"-s", "unix:" + m_socket.string(), "-d", "vsink", "--playback", "--raw", "--latency-msec=20", "--rate=44100", "--channels=2",
         "--format=s16le", rawFile.string()})));
}

void PrivateSoundServer::StopPlaying() { m_processes->players.clear(); }

}  // namespace testsupport
