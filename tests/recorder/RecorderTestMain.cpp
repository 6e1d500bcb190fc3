// The recorder keeps its intermediate files in a "Temp" folder beside the running executable.
// So that test binaries running at the same time never share that folder, this binary first
// copies itself into a folder of its own and runs the tests from there:
//  - "normal": every test, with a work folder that can be made;
//  - "blocked": a file named "Temp" beside the copy, so the work folder cannot be made; only the
//    tests named *BlockedWorkFolder* run there.
// Each run has its own private X display and its own settings store.

#include "RecorderTestMode.h"
#include "RecorderTestSupport.h"
#include "support/PrivateDisplay.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int RunCopy(const fs::path& folder, const char* mode, std::vector<std::string> args,
            testsupport::Environment environment = {}) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path copy = folder / "velmora_recorder_tests";
    fs::copy_file("/proc/self/exe", copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy the test binary: %s\n", ec.message().c_str());
        return 1;
    }
    args.insert(args.begin(), copy.string());
    environment.emplace_back(recordertest::kModeVariable, mode);
    const testsupport::RunResult run = testsupport::Run(args, std::chrono::hours(1), environment, true);
    return run.exitCode == 0 ? 0 : 1;
}

int RunInPrivateCopies(int argc, char** argv) {
    testsupport::TempDir folder;
    std::vector<std::string> args(argv + 1, argv + argc);
    const int normal = RunCopy(folder.Path() / "normal", recordertest::kModeNormal, args);

    const fs::path blocked = folder.Path() / "blocked";
    fs::create_directories(blocked);
    std::ofstream(blocked / "Temp") << "a file where the work folder would go\n";
    const int blockedResult = RunCopy(blocked, recordertest::kModeBlocked, {"--gtest_filter=*BlockedWorkFolder*"},
                                      {{"XDG_CACHE_HOME", (blocked / "cache").string()}});   // the user's own, not ours
    return normal != 0 ? normal : blockedResult;
}

}   // namespace

int main(int argc, char** argv) {
    if (std::getenv(recordertest::kKillHelperVariable)) {
        // On the display of the test that runs it, with its settings.
        QApplication application(argc, argv);
        return recordertest::RecordUntilKilled();
    }
    if (!std::getenv(recordertest::kModeVariable)) return RunInPrivateCopies(argc, argv);

    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay display("1280x1024x24", true);
    if (!display.Ok()) {
        std::fprintf(stderr, "no private display\n");
        return 1;
    }
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
