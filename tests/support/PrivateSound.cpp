#include "support/PrivateSound.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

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

}  // namespace testsupport
