// The wizard's widget tests run on Qt's offscreen platform with a screen of a known size:
// 1280 by 1024 unless --screen=WxH says otherwise. The sound devices are those of a private ALSA
// configuration without any (tests that want one make their own), so no test sees the
// machine's.

#include "support/PrivateSound.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    int width = 1280, height = 1024;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--screen=", 9) == 0) std::sscanf(argv[i] + 9, "%dx%d", &width, &height);
    testsupport::TempDir config;
    const std::string file = (config / "screen.json").string();
    std::ofstream(file) << "{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": " << width
                        << ", \"height\": " << height
                        << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).c_str(), 1);
    testsupport::PrivateAlsaConfig noSoundDevices("");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
