// The merge and save tests run from a private copy of the binary: the save's work folder is the
// "Temp" folder beside the running program, and no other test binary may share it. Widgets run
// offscreen (the progress dialog's stand-in needs no display); the settings store is a file of
// this run; the compressor list is built as the settings page builds it.

#include "support/PrivateCopy.h"
#include "support/TempDir.h"

#include "platform/debug/DebugOutput.h"
#include "settings/CompressorList.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const int copyResult = testsupport::RunFromPrivateCopy(argc, argv, "VELMORA_MERGE_TEST_COPY");
    if (copyResult >= 0) return copyResult;

    ::testing::InitGoogleTest(&argc, argv);
    testsupport::TempDir settings;
    setenv("VELMORA_REGISTRY", (settings / "registry.db").c_str(), 1);
    // The program's debug texts are read by the tests that look for them, not printed.
    platform::SetDebugSink([](std::string_view) {});
    QApplication application(argc, argv);
    BuildCompressorList();
    const int result = RUN_ALL_TESTS();
    ReleaseCompressorList();
    return result;
}
