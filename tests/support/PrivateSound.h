#pragma once
// Sound devices for tests, without sound hardware and without touching the user's own setup.
//
// PrivateAlsaConfig: while it lives, ALSA reads only the configuration it was given (after the
// stock alsa.conf, when asked for), with HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR pointing
// into a temporary folder, so neither ~/.asoundrc nor a running sound server of the user's
// comes in. Helpers write the PCM definitions the tests use:
//   FilePcm: a capture PCM that reads a raw file (byte-identical, not paced; after the file's
//            end it goes on delivering stale data);
//   StereoOnlyPcm: records every rate and both sample widths, but only in stereo;
//   MuLawOnlyPcm: records none of the standard formats.
//
// PrivateSoundServer: a PulseAudio server of the test's own (its own HOME and runtime folder,
// a socket of its own, anonymous access) with one null sink, "vsink", at 44.1 kHz 16-bit
// stereo. Whatever Play feeds into the sink comes out of "vsink.monitor" in real time: an ALSA
// PCM on that (PrivateAlsaConfig::PulsePcm) is a microphone paced by the clock. An idle monitor
// delivers nothing. The destructor ends the players and the server it started.
//
// Thread-safety: one per test, on the test's thread.

#include "support/TempDir.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class PrivateAlsaConfig {
public:
    // `definitions` is ALSA configuration text; with `stock`, it follows the system's alsa.conf.
    explicit PrivateAlsaConfig(const std::string& definitions, bool stock = true);
    ~PrivateAlsaConfig();
    PrivateAlsaConfig(const PrivateAlsaConfig&) = delete;
    PrivateAlsaConfig& operator=(const PrivateAlsaConfig&) = delete;

    const std::filesystem::path& Folder() const { return m_dir.Path(); }

    static std::string FilePcm(const std::string& name, const std::filesystem::path& rawFile,
                               const std::string& description = "");
    static std::string StereoOnlyPcm(const std::string& name, const std::string& description = "");
    static std::string MuLawOnlyPcm(const std::string& name, const std::string& description = "");
    // A PCM on a PulseAudio server's source ("<sink>.monitor").
    static std::string PulsePcm(const std::string& name, const std::string& serverSocket, const std::string& device,
                                const std::string& description = "");

    // True when this machine has sound cards of its own (which no configuration hides).
    static bool MachineHasSoundCards();

private:
    TempDir m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

class PrivateSoundServer {
public:
    PrivateSoundServer();   // throws when the server does not answer within 15 s
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    const std::filesystem::path& Socket() const { return m_socket; }
    static constexpr const char* kMonitor = "vsink.monitor";

    // Plays raw 44.1 kHz 16-bit stereo into the sink, until it ends or StopPlaying.
    void Play(const std::filesystem::path& rawFile);
    void StopPlaying();
    // Adds a source `name` that records what is written into the pipe at `pipe` (the server
    // makes it): raw 44.1 kHz 16-bit stereo, its clock that of whoever writes. False when the
    // server refused.
    bool AddPipeSource(const std::string& name, const std::filesystem::path& pipe);

private:
    struct Processes;
    TempDir m_dir;
    std::vector<std::pair<std::string, std::string>> m_environment;
    std::filesystem::path m_socket;
    std::unique_ptr<Processes> m_processes;
};

}   // namespace testsupport
