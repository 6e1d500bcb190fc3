/*
 * Sorts the command line into one StartupRequest and builds the texts for help and version. The
 * checks run in a fixed order, count, options, file type, then the file itself, and the first one
 * that settles the matter returns. A refusal sets only the notice, so the action stays RunWizard
 * and the presentation stays empty. CVelmoraApp::InitInstance prints whichever text results, or
 * passes the presentation on to the wizard.
 */
#include "app/StartupArguments.h"

#include "wizard/OutputFileName.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
constexpr const char* kStartsWithout = "; the wizard starts without a presentation";
}   // namespace

StartupRequest ParseStartupArguments(const std::vector<std::string>& arguments) {
    StartupRequest request;
    if (arguments.empty()) return request;
    // Counted before options are looked at, so "--help --version" gives a notice and the wizard,
    // not the help.
    if (arguments.size() > 1) {
        request.notice =
            std::to_string(arguments.size()) + " arguments given, but velmora takes one presentation" + kStartsWithout;
        return request;
    }
    const std::string& argument = arguments.front();
    if (argument == "--help" || argument == "-h") {
        request.action = StartupRequest::Action::ShowHelp;
        return request;
    }
    if (argument == "--version") {
        request.action = StartupRequest::Action::ShowVersion;
        return request;
    }
    // A leading dash always means an option here; a file named "-talk.pptx" gets past this test as
    // "./-talk.pptx".
    if (argument.empty() || argument.front() == '-') {
        request.notice = "\"" + argument + "\" is not an option of velmora (see velmora --help)" + kStartsWithout;
        return request;
    }
    if (!IsPresentationFileName(argument)) {
        request.notice = argument + " is not a presentation (" + PresentationTypesText() + ")" + kStartsWithout;
        return request;
    }
    std::error_code ec;
    fs::path path = fs::absolute(argument, ec);
    // With ec passed, a failed lookup returns false instead of throwing, so a folder, a missing
    // file and an unreachable path all end here.
    if (ec || !fs::is_regular_file(path, ec)) {
        request.notice = argument + ": no such file" + kStartsWithout;
        return request;
    }
    // Being a regular file does not prove read permission; only opening it does. The temporary
    // stream closes again at once.
    if (!std::ifstream(path, std::ios::binary).is_open()) {
        request.notice = argument + ": cannot be read" + kStartsWithout;
        return request;
    }
    // "./talk.pptx" is shown without its "./"; a ".." is resolved only where that names the
    // same file (it need not, past a link to a folder).
    const fs::path normal = path.lexically_normal();
    // If "/a/link" leads to "/b/c", "/a/link/../talk.pptx" is "/b/talk.pptx", but its normal form
    // is "/a/talk.pptx". equivalent then yields false, also when that file does not exist, and the
    // unshortened path is kept.
    request.presentation = fs::equivalent(normal, path, ec) ? normal.string() : path.string();
    return request;
}

std::string StartupUsage() {
    return "Usage: velmora [PRESENTATION]\n"
           "Turns a presentation into a video. A five-step wizard asks for the presentation, the output\n"
           "folder, how the slides advance and the output settings; then the slide show plays in\n"
           "Velmora's window while it is recorded, and the video is made in the chosen format.\n"
           "\n"
           "With PRESENTATION (" +
           PresentationTypesText() +
           ") the wizard starts with it chosen on\n"
           "File Properties and its folder as the output folder. Anything else on the command line\n"
           "is not taken: the wizard starts without a presentation and says why on standard error.\n"
           "While Velmora runs, starting it again brings its window to the front; a presentation\n"
           "named then is not handed over, it is chosen there with Browse.\n"
           "\n"
           "Options:\n"
           "  -h, --help     this text, then exit\n"
           "      --version  the version, then exit\n"
           "\n"
           "The settings live in $XDG_CONFIG_HOME/velmora/registry.db (~/.config/velmora/registry.db);\n"
           "VELMORA_REGISTRY names another file. velmora-reg changes the values no page shows, and\n"
           "velmora-batch records many presentations from the command line.\n";
}

std::string StartupVersion() { return std::string("velmora (Velmora) ") + VELMORA_VERSION + "\n"; }
