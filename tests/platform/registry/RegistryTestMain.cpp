// Runs the registry tests, or, started again by a test as its second process, one writer.

#include "HiveWriter.h"

#include <gtest/gtest.h>
#include <string_view>

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == registrytest::kWriterSwitch)
        return registrytest::WriteValues(argv[2], std::atoi(argv[3]));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
