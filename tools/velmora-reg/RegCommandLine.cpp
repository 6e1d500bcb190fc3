#include "RegCommandLine.h"

#include "RegValueText.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace velmorareg {
namespace {

using platform::registry::Root;

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
}

// "/v" or "-v", in any case, as "V".
std::optional<std::string> SwitchName(std::string_view arg) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return std::nullopt;
    return Upper(arg.substr(1));
}

std::variant<Command, SyntaxError> ParseKey(std::string_view key, Command command) {
    const std::size_t cut = key.find('\\');
    const std::string root = Upper(key.substr(0, cut));
    if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE") command.root = Root::LocalMachine;
    else if (root == "HKCR" || root == "HKEY_CLASSES_ROOT") command.root = Root::ClassesRoot;
    else
        return SyntaxError{"Invalid key name \"" + std::string(key) +
                           "\": the key must begin with HKLM, HKEY_LOCAL_MACHINE, HKCR or HKEY_CLASSES_ROOT."};
    command.path = cut == std::string_view::npos ? std::string() : std::string(key.substr(cut + 1));
    return command;
}

}   // namespace

const char* RootName(Root root) { return root == Root::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CLASSES_ROOT"; }

std::variant<Command, SyntaxError> ParseCommandLine(int argc, const char* const* argv) {
    Command command;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "/?" || arg == "-?" || arg == "-h" || arg == "--help") return command;   // Help
    }
    if (argc < 2) return SyntaxError{"No operation given."};

    const std::string operation = Upper(argv[1]);
    if (operation == "QUERY") command.operation = Operation::Query;
    else if (operation == "ADD") command.operation = Operation::Add;
    else if (operation == "DELETE") command.operation = Operation::Delete;
    else return SyntaxError{"Unknown operation \"" + std::string(argv[1]) + "\"."};
    if (argc < 3 || SwitchName(argv[2])) return SyntaxError{"No key given."};

    auto parsed = ParseKey(argv[2], command);
    if (auto* error = std::get_if<SyntaxError>(&parsed)) return *error;
    command = std::get<Command>(parsed);

    bool typeGiven = false;
    bool dataGiven = false;
    for (int i = 3; i < argc; ++i) {
        const auto name = SwitchName(argv[i]);
        if (!name) return SyntaxError{"Unexpected argument \"" + std::string(argv[i]) + "\"."};
        const auto takeArgument = [&](std::string& into) -> bool {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        const Operation op = command.operation;
        std::string argument;
        if (*name == "V") {
            if (command.valueName || command.allValues || !takeArgument(argument))
                return SyntaxError{"/v needs one value name (and not with /ve or /va)."};
            command.valueName = argument;
        } else if (*name == "VE") {
            if (command.valueName || command.allValues) return SyntaxError{"/ve cannot go with /v or /va."};
            command.valueName = std::string();
        } else if (*name == "VA" && op == Operation::Delete) {
            if (command.valueName) return SyntaxError{"/va cannot go with /v or /ve."};
            command.allValues = true;
        } else if (*name == "S" && op == Operation::Query) {
            command.recursive = true;
        } else if (*name == "S" && op == Operation::Add) {
            if (!takeArgument(command.separator) || command.separator.empty())
                return SyntaxError{"/s needs a separator."};
        } else if (*name == "T" && op == Operation::Add) {
            if (!takeArgument(argument)) return SyntaxError{"/t needs a type."};
            const auto type = TypeFromName(argument);
            if (!type) return SyntaxError{"Unknown value type \"" + argument + "\"."};
            command.type = *type;
            typeGiven = true;
        } else if (*name == "D" && op == Operation::Add) {
            if (!takeArgument(command.data)) return SyntaxError{"/d needs the data."};
            dataGiven = true;
        } else if (*name == "F" && op != Operation::Query) {
            command.force = true;
        } else {
            return SyntaxError{"Unknown switch \"" + std::string(argv[i]) + "\" for this operation."};
        }
    }
    if (command.operation == Operation::Add && (typeGiven || dataGiven) && !command.valueName)
        return SyntaxError{"/t and /d need /v or /ve."};
    return command;
}

const char* UsageText() {
    return "Usage: velmora-reg query  KEY [/v NAME | /ve] [/s]\n"
           "  or:  velmora-reg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
           "  or:  velmora-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
           "Reads and edits the Velmora registry.\n"
           "\n"
           "  KEY    HKLM\\path or HKCR\\path (also HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT)\n"
           "  /v     a named value; /ve the key's default value; /va every value of the key\n"
           "  /s     query: list the subkeys too; add: separator of REG_MULTI_SZ strings (\\0)\n"
           "  /t     REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,\n"
           "         REG_BINARY, REG_NONE\n"
           "  /d     the data: numbers in decimal or 0x-hex, binary as hex digits\n"
           "  /f     accepted for compatibility: nothing is ever asked, existing values are\n"
           "         overwritten and deletions proceed at once\n"
           "\n"
           "  Without /v, /ve or /va, add creates the key and delete removes it with all below.\n"
           "  Exit code 0 on success, 1 on failure.\n"
           "\n"
           "Example:\n"
           "  velmora-reg add \"HKLM\\SOFTWARE\\Quillstane Software\\Velmora\\AVSettings\" /v QualityFactor /t REG_DWORD /d 90 /f\n";
}

}   // namespace velmorareg
