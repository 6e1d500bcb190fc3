// The single-instance mutex: a lock file in the session's runtime folder, held by one process
// at a time and released however that process ends.

#include "platform/sync/NamedMutex.h"
#include "support/OtherAccount.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

TEST_F(NamedMutexTest, ALockFileWeMayNotOpenMeansAccessDeniedAndAnotherUserHasALockApart) {
    if (geteuid() != 0) {
        NamedMutex create(kName);
        std::string path = create.LockFilePath();
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        NamedMutex denied(kName);
        EXPECT_EQ(denied.Outcome(), Result::AccessDenied);
        return;
    }
    // As root every file opens: another user, for whom this runtime folder is closed, does not
    // use it at all and gets a lock of their own.
    testsupport::TempDir shared;
    chmod(shared.Path().c_str(), 01777);
    NamedMutex ours(kName);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("TMPDIR", shared.Path().c_str(), 1);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        NamedMutex theirs(kName);
        const bool apart = std::filesystem::path(theirs.LockFilePath()).parent_path() == shared / "velmora-65534";
        _exit(theirs.Outcome() == Result::Created && apart ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(NamedMutexFallbackTest, WithoutARuntimeFolderAFolderOfTheUsersOwnInTheTempFolderHoldsTheLock) {
    testsupport::TempDir temp;
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    testsupport::ScopedEnv tmp("TMPDIR", temp.Path().string());
    NamedMutex mutex(kName);
    EXPECT_EQ(mutex.Outcome(), Result::Created);
    const auto folder = std::filesystem::path(mutex.LockFilePath()).parent_path();
    EXPECT_EQ(folder, temp / ("velmora-" + std::to_string(geteuid())));
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A runtime folder that others may enter is not used either.
    testsupport::TempDir open;
    chmod(open.Path().c_str(), 0777);
    testsupport::ScopedEnv shared("XDG_RUNTIME_DIR", open.Path().string());
    NamedMutex again(kName);
    EXPECT_EQ(std::filesystem::path(again.LockFilePath()).parent_path(), folder);
}

// Another account (here root, for a user that is not) plants lock files and folders under every
// name the user's lock used or could use in the shared temporary folder: the user still gets a
// lock of their own, so Velmora starts.
TEST(NamedMutexFallbackTest, LockFilesAndFoldersOfAnotherAccountAreNotTaken) {
    if (geteuid() != 0) GTEST_SKIP() << "another account's files need root to be made";
    std::string why;
    const auto user = testsupport::OtherAccount::Get(&why);
    if (!user) GTEST_SKIP() << why;
    testsupport::TempDir temp;
    chmod(temp.Path().c_str(), 01777);   // as /tmp is
    const std::string uid = std::to_string(user->uid);
    std::ofstream(temp / (std::string(kName) + "-" + uid + ".lock")) << "";   // where the lock was kept
    chmod((temp / (std::string(kName) + "-" + uid + ".lock")).c_str(), 0600);
    std::filesystem::create_directories(temp / ("velmora-" + uid));   // a folder of the name, not theirs
    chmod((temp / ("velmora-" + uid)).c_str(), 0755);
    std::ofstream(temp / ("velmora-" + uid) / (std::string(kName) + ".lock")) << "";
    const testsupport::TempDir home;
    chown(home.Path().c_str(), user->uid, user->gid);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(user->gid) != 0 || setuid(user->uid) != 0) _exit(10);
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_CACHE_HOME");
        setenv("TMPDIR", temp.Path().c_str(), 1);
        setenv("HOME", home.Path().c_str(), 1);
        NamedMutex mutex(kName);
        if (mutex.Outcome() != Result::Created) _exit(11);
        struct stat st {};
        if (stat(mutex.LockFilePath().c_str(), &st) != 0 || st.st_uid != user->uid) _exit(12);
        _exit(mutex.LockFilePath().rfind(home.Path().string(), 0) == 0 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "11: not created, 12: not the user's file, 13: not in the user's folder";
}

}   // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--hold-mutex") == 0) {
        NamedMutex held(argv[2]);
        std::printf("%s\n", held.Outcome() == Result::Created ? "held" : "not held");
        std::fflush(stdout);
        char c;
        while (read(0, &c, 1) > 0) {}
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
