#include "support/PrivateCopy.h"

#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

int RunFromPrivateCopy(int argc, char** argv, const char* marker) {
    if (std::getenv(marker)) return -1;
    TempDir folder;
    const fs::path copy = folder.Path() / fs::read_symlink("/proc/self/exe").filename();
    std::error_code ec;
    fs::copy_file("/proc/self/exe", copy, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy the test binary: %s\n", ec.message().c_str());
        return 1;
    }
    std::vector<std::string> args{copy.string()};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char*> childArgv;
    for (auto& a : args) childArgv.push_back(a.data());
    childArgv.push_back(nullptr);
    setenv(marker, "1", 1);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, copy.c_str(), nullptr, nullptr, childArgv.data(), environ);
    unsetenv(marker);
    if (spawned != 0) return 1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

fs::path ProgramCopyFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

}  // namespace testsupport
