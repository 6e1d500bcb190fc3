// velmora-reg: reads and edits the Velmora registry from the command line, for the values no
// dialog writes. Never asks anything, so it is safe in scripts.

#include "RegCommandLine.h"
#include "RegOperations.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace velmorareg;
    const auto parsed = ParseCommandLine(argc, argv);
    if (const auto* error = std::get_if<SyntaxError>(&parsed)) {
        std::fprintf(stderr, "ERROR: Invalid syntax. %s\nType \"velmora-reg /?\" for usage.\n", error->message.c_str());
        return 1;
    }
    const Command& command = std::get<Command>(parsed);
    switch (command.operation) {
    case Operation::Help:
        std::printf("%s\nHive file: %s\n", UsageText(), platform::registry::HivePath().c_str());
        return 0;
    case Operation::Query:
        return RunQuery(command);
    case Operation::Add:
        return RunAdd(command);
    case Operation::Delete:
        return RunDelete(command);
    }
    return 1;
}
