// The single-instance mutex: a lock file in the session's runtime folder, held by one process
// at a time and released however that process ends.

#include "platform/sync/NamedMutex.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::NamedMutex;
using Result = NamedMutex::Result;

namespace {

constexpr const char* kName = "Velmora-{B9FF89DA-C7FA-4f20-9836-015B822AFA6D}";

class NamedMutexTest : public ::testing::Test {
protected:
    testsupport::TempDir runtime;
    testsupport::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.Path().string()};
};

TEST_F(NamedMutexTest, FirstCreatesSecondFindsItAndItIsFreeAgainAfterwards) {
    {
        NamedMutex first(kName);
        EXPECT_EQ(first.Outcome(), Result::Created);
        EXPECT_EQ(std::filesystem::path(first.LockFilePath()).parent_path(), runtime.Path());
        NamedMutex second(kName);
        EXPECT_EQ(second.Outcome(), Result::AlreadyExists);
    }
    NamedMutex again(kName);
    EXPECT_EQ(again.Outcome(), Result::Created);
}

TEST_F(NamedMutexTest, HeldByAnotherProcessUntilItEndsEvenWhenKilled) {
    testsupport::ChildProcess holder({testsupport::SelfExecutable(), "--hold-mutex", kName});
    auto line = holder.ReadLine(std::chrono::seconds(60));
    ASSERT_TRUE(line);
    ASSERT_EQ(*line, "held");
    {
        NamedMutex mine(kName);
        EXPECT_EQ(mine.Outcome(), Result::AlreadyExists);
    }
    kill(holder.Pid(), SIGKILL);
    ASSERT_TRUE(holder.Wait(std::chrono::seconds(60)));
    NamedMutex mine(kName);
    EXPECT_EQ(mine.Outcome(), Result::Created);
}

TEST_F(NamedMutexTest, NamesNeverLeaveTheFolder) {
    for (const char* name : {"../../etc/passwd", "/absolute/path", "a b;rm -rf", "", ".."}) {
        NamedMutex mutex(name);
        EXPECT_EQ(mutex.Outcome(), Result::Created) << name;
        EXPECT_EQ(std::filesystem::path(mutex.LockFilePath()).parent_path(), runtime.Path()) << name;
    }
}

TEST_F(NamedMutexTest, ALockFileWeMayNotOpenMeansAccessDenied) {
    if (geteuid() != 0) {
        NamedMutex create(kName);
        std::string path = create.LockFilePath();
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        NamedMutex denied(kName);
        EXPECT_EQ(denied.Outcome(), Result::AccessDenied);
        return;
    }
    // As root every file opens: try as another user, for whom the private folder is closed.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        NamedMutex denied(kName);
        _exit(denied.Outcome() == Result::AccessDenied ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(NamedMutexFallbackTest, WithoutARuntimeFolderTheTempFolderHoldsAPerUserLock) {
    testsupport::TempDir temp;
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    testsupport::ScopedEnv tmp("TMPDIR", temp.Path().string());
    NamedMutex mutex(kName);
    EXPECT_EQ(mutex.Outcome(), Result::Created);
    EXPECT_EQ(std::filesystem::path(mutex.LockFilePath()).parent_path(), temp.Path());
    EXPECT_NE(mutex.LockFilePath().find("-" + std::to_string(getuid()) + ".lock"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--hold-mutex") == 0) {
        NamedMutex held(argv[2]);
        std::printf("%s\n", held.Outcome() == Result::Created ? "held" : "not held");
        std::fflush(stdout);
        char c;
        while (read(0, &c, 1) > 0) {
        }
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
