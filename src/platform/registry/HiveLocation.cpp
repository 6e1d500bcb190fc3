// Where the hive file lives.

#include "platform/registry/RegistryKey.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform::registry {
namespace {

std::string NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = NonEmptyEnv("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

}   // namespace

std::string HivePath() {
    if (std::string file = NonEmptyEnv("VELMORA_REGISTRY"); !file.empty()) return file;
    std::string config = NonEmptyEnv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and is to be ignored.
    if (config.empty() || config.front() != '/') config = HomeFolder() + "/.config";
    return config + "/velmora/registry.db";
}

}   // namespace platform::registry
