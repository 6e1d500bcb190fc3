#pragma once
// What the command line asks of the program: nothing (the wizard as always), a presentation to
// start the wizard with (a file manager's "Open with"), or the help or the version. An argument
// that cannot be taken never stops the program: the wizard starts without it and the notice
// says why. Pure, any thread; looks at the file system only to see that the file is there.

#include <string>
#include <vector>

struct StartupRequest {
    enum class Action { RunWizard, ShowHelp, ShowVersion };
    Action action = Action::RunWizard;
    std::string presentation;   // absolute path of the presentation to preset; empty: none
    std::string notice;         // why an argument was not taken; empty when all was taken
};

// arguments: the command line without the program's name.
StartupRequest ParseStartupArguments(const std::vector<std::string>& arguments);

// The --help text (the manual page is made from it).
std::string StartupUsage();
// The --version line: "velmora (Velmora) <version>".
std::string StartupVersion();
