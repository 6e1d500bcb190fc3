// Moving a recording across file systems onto a disk without room for it: the move fails, the
// source stays whole, and nothing stands under the target's name that could pass for the file.

#include "platform/disk/FileMove.h"
#include "support/FileContents.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

struct MoveCase {
    const char* name;
    std::function<int(const std::string&, const std::string&)> move;
    bool replaces;
    bool olderFileAtTarget;
    // The older file stays and the move is refused.
    bool Refused() const { return olderFileAtTarget && !replaces; }
};

class FileMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(FileMoveTest, OntoAFullDiskLeavesTheSourceAndNoPartialFile) {
    testsupport::TempDir dir;
    const fs::path source = dir / "recording.avi";
    std::string content(256 * 1024, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 4096);
    std::ofstream(source, std::ios::binary) << content;
    const fs::path small = dir / "small";
    testsupport::SmallDisk disk(small, 64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no small disk here: " << disk.Why();
    const fs::path target = small / "talk.avi";
    if (GetParam().olderFileAtTarget) std::ofstream(target) << "an older video";

    const int error = GetParam().move(source.string(), target.string());
    // The copy's failure as the standard library reports it (ENOSPC or EIO).
    if (GetParam().Refused()) EXPECT_EQ(error, EEXIST);
    else EXPECT_NE(error, 0);
    EXPECT_TRUE(testsupport::FileContents(source) == content) << "the source changed";
    // Only what was there before.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(small)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, GetParam().olderFileAtTarget ? std::vector<std::string>{"talk.avi"} : std::vector<std::string>{});
    if (GetParam().olderFileAtTarget) {
        EXPECT_TRUE(testsupport::FileContents(target) == "an older video") << "the older file changed";
    }
}

TEST_P(FileMoveTest, WithRoomTheWholeFileArrivesAndTheSourceGoes) {
    testsupport::TempDir dir;
    const fs::path source = dir / "recording.avi";
    const std::string content(256 * 1024, 'v');
    std::ofstream(source, std::ios::binary) << content;
    const fs::path roomy = dir / "roomy";
    testsupport::SmallDisk disk(roomy, 1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no small disk here: " << disk.Why();
    const fs::path target = roomy / "talk.avi";
    if (GetParam().olderFileAtTarget) std::ofstream(target) << "an older video";
    const int error = GetParam().move(source.string(), target.string());
    if (GetParam().Refused()) {
        EXPECT_EQ(error, EEXIST);
        EXPECT_TRUE(testsupport::FileContents(source) == content) << "the source changed";
        return;
    }
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_TRUE(testsupport::FileContents(target) == content) << "the file arrived changed";
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(roomy)) ++files;
    EXPECT_EQ(files, 1u);
}

INSTANTIATE_TEST_SUITE_P(Moves, FileMoveTest,
                         ::testing::Values(MoveCase{"NoReplace", MoveFileNoReplace, false, false},
                                           MoveCase{"NoReplaceOverAnOlderFile", MoveFileNoReplace, false, true},
                                           MoveCase{"Numbered",
                                                    [](const std::string& from, const std::string& to) {
                                                        return MoveToFreeName(from, to, 1).error;
                                                    },
                                                    false, false},
                                           MoveCase{"NumberedOverAnOlderFile",
                                                    [](const std::string& from, const std::string& to) {
                                                        return MoveToFreeName(from, to, 1).error;
                                                    },
                                                    false, true}),
                         [](const ::testing::TestParamInfo<MoveCase>& test) { return std::string(test.param.name); });

}   // namespace
