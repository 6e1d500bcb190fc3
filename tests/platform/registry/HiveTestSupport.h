#pragma once
// Test helpers around a real hive file: a private hive per test, environment variables set
// for a scope, and child processes run without a shell, their output captured.
// Not thread-safe: set up on the test's main thread.

#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace registrytest {

// Sets (or with nullopt unsets) one environment variable; the old state returns after.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

// VELMORA_REGISTRY pointing at "registry.db" in a fresh temporary folder.
class ScopedHive {
public:
    ScopedHive();
    const std::filesystem::path& File() const { return m_file; }
    const std::filesystem::path& Folder() const { return m_dir.Path(); }

private:
    testsupport::TempDir m_dir;
    std::filesystem::path m_file;
    ScopedEnv m_env;
};

struct ProcessResult {
    int exitCode = -1;      // -1 when it did not end normally
    bool timedOut = false;  // it was killed after the time-out
    std::string out;
    std::string err;
};

// One child process: argv[0] is run directly (no shell), stdin is /dev/null, stdout and
// stderr go to files. The destructor kills and reaps a child still running.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    ProcessResult Wait(std::chrono::seconds timeout = std::chrono::seconds(120));

private:
    testsupport::TempDir m_dir;
    pid_t m_pid = -1;
};

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::seconds timeout = std::chrono::seconds(120));

// The running test binary, for re-executing it as a second process.
std::string SelfExecutable();

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace registrytest
