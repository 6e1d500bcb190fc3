// Every office test binary: a Qt application object (events reach the sinks through its event
// loop), a private display with a window manager, a registry of its own, and the automation
// server registered as the program registers it.

#include "platform/office/OfficeAutomationServer.h"
#include "support/PrivateDisplay.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    testsupport::TempDir registryDir;
    setenv("VELMORA_REGISTRY", (registryDir / "registry.db").c_str(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::PrivateDisplay::InstallForAllTests();
    platform::office::RegisterOfficeAutomationServer();
    return RUN_ALL_TESTS();
}
