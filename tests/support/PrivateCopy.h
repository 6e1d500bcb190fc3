#pragma once
// Runs the test binary from a private copy of itself in a folder of its own, for code that keeps
// files beside the running executable (the recorder's work folder is its "Temp" subfolder), so
// that test binaries running at the same time never share them.

#include <filesystem>

namespace testsupport {

// In the first process (the environment variable `marker` unset): copies the executable into a
// fresh temporary folder, runs the copy there with the same arguments and `marker` set, removes
// the folder and returns the copy's exit code. In the copy: returns -1 at once, and
// ProgramCopyFolder() names the folder.
int RunFromPrivateCopy(int argc, char** argv, const char* marker);
std::filesystem::path ProgramCopyFolder();

}   // namespace testsupport
