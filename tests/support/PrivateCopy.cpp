#include "support/PrivateCopy.h"

#include "support/Process.h"
#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace testsupport {

int RunFromPrivateCopy(int argc, char** argv, const char* marker) {
    if (std::getenv(marker)) return -1;
    TempDir folder;
    const fs::path copy = folder.Path() / fs::path(SelfExecutable()).filename();
    std::error_code ec;
    fs::copy_file(SelfExecutable(), copy, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy the test binary: %s\n", ec.message().c_str());
        return 1;
    }
    std::vector<std::string> args{copy.string()};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const RunResult run = Run(args, std::chrono::hours(1), {{marker, "1"}}, true);
    if (run.exitCode < 0) std::fprintf(stderr, "the private copy did not run: %s\n", run.err.c_str());
    return run.exitCode < 0 ? 1 : run.exitCode;
}

fs::path ProgramCopyFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

}   // namespace testsupport
