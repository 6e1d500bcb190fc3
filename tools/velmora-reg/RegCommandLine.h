#pragma once
// The command line of velmora-reg: operation, key and switches, checked before anything runs.

#include "platform/registry/RegistryKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace velmorareg {

enum class Operation { Help, Query, Add, Delete };

struct Command {
    Operation operation = Operation::Help;
    platform::registry::Root root = platform::registry::Root::LocalMachine;
    std::string path;                                  // below the root, "\" between names; "" is the root
    std::optional<std::string> valueName;              // /v name; "" for /ve (the default value)
    bool allValues = false;                            // delete /va
    bool recursive = false;                            // query /s
    std::uint32_t type = platform::registry::REG_SZ;   // add /t
    std::string data;                                  // add /d
    std::string separator = "\\0";                     // add /s, between the strings of REG_MULTI_SZ
    bool force = false;                                // /f: accepted; nothing ever asks for confirmation
};

struct SyntaxError {
    std::string message;
};

std::variant<Command, SyntaxError> ParseCommandLine(int argc, const char* const* argv);

// "HKEY_LOCAL_MACHINE" or "HKEY_CLASSES_ROOT".
const char* RootName(platform::registry::Root root);

const char* UsageText();

}   // namespace velmorareg
