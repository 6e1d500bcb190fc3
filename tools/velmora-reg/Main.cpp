// velmora-reg: reads and edits the Velmora registry from the command line, for the values no
// dialog writes. Never asks anything, so it is safe in scripts.

#include "RegCommandLine.h"
#include "RegOperations.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kVersionLine = "velmora-reg (Velmora) " VELMORA_VERSION;
}   // namespace

int main(int argc, char** argv) {
    using namespace velmorareg;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", kVersionLine);
        return 0;
    }
    const auto parsed = ParseCommandLine(argc, argv);
    if (const auto* error = std::get_if<SyntaxError>(&parsed)) {
        std::fprintf(stderr, "ERROR: Invalid syntax. %s\nType \"velmora-reg /?\" for usage.\n", error->message.c_str());
        return 1;
    }
    const Command& command = std::get<Command>(parsed);
    switch (command.operation) {
    case Operation::Help:
        std::printf("%s\n\n%s\nHive file: %s\n", kVersionLine, UsageText(), platform::registry::HivePath().c_str());
        return 0;
    case Operation::Query: return RunQuery(command);
    case Operation::Add: return RunAdd(command);
    case Operation::Delete: return RunDelete(command);
    }
    return 1;
}
