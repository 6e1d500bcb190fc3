// Processes and threads that open one hive at the same moment, a fresh file being made among
// them and velmora-reg reading it: a busy or half-made hive is waited for, never taken for a
// damaged one, and nothing written is lost.

#include "HiveTestSupport.h"
#include "HiveWriter.h"
#include "platform/registry/RegistryKey.h"

#include <gtest/gtest.h>

#include <thread>

namespace reg = platform::registry;
namespace fs = std::filesystem;

namespace {

constexpr int kCount = 15;

std::vector<fs::path> MovedAside(const fs::path& folder) {
    std::vector<fs::path> moved;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".damaged-") != std::string::npos) moved.push_back(entry.path());
    return moved;
}

// Writer processes, velmora-reg readers and writer threads all start at once on the hive.
void RaceOnHive(const std::string& round, std::vector<std::string>& prefixes) {
    std::vector<std::unique_ptr<testsupport::ChildProcess>> children;
    for (int i = 0; i < 4; ++i) {
        prefixes.push_back(round + "-process" + std::to_string(i));
        children.push_back(std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
            testsupport::SelfExecutable(), registrytest::kWriterSwitch, prefixes.back(), std::to_string(kCount)}));
        ASSERT_TRUE(children.back()->Started());
    }
    for (int i = 0; i < 4; ++i) {
        children.push_back(std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
            VELMORA_REG_TOOL, "query", std::string("HKLM\\") + registrytest::kWriterKey, "/s"}));
        ASSERT_TRUE(children.back()->Started());
    }
    std::vector<int> results(3, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        prefixes.push_back(round + "-thread" + std::to_string(t));
        threads.emplace_back(
            [&results, t, prefix = prefixes.back()] { results[t] = registrytest::WriteValues(prefix, kCount); });
    }
    // More readers and writers while the others are under way, each thread opening the hive anew.
    const std::string toolKey = std::string("HKLM\\") + registrytest::kWriterKey;
    for (int i = 0; i < 6; ++i) {
        std::thread opener([&] {
            auto key = reg::Key::Open(reg::Root::LocalMachine, registrytest::kWriterKey);
            if (key) key->ValueNames();
        });
        const auto read = testsupport::Run({VELMORA_REG_TOOL, "query", "HKLM\\Concurrent", "/s"});
        EXPECT_FALSE(read.timedOut);
        const auto added =
            testsupport::Run({VELMORA_REG_TOOL, "add", toolKey + "\\Tool", "/v", round + "-" + std::to_string(i), "/t",
                              "REG_DWORD", "/d", std::to_string(i), "/f"});
        EXPECT_EQ(added.exitCode, 0) << added.err;
        opener.join();
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 3; ++t) EXPECT_EQ(results[t], 0) << "thread " << t;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const auto status = children[i]->Wait(std::chrono::seconds(240));
        ASSERT_TRUE(status) << "child " << i << " hangs";
        if (i < 4) {
            EXPECT_EQ(*status, 0) << prefixes[i];
        }
    }
}

void ExpectEveryValue(const std::vector<std::string>& prefixes) {
    auto key = reg::Key::Open(reg::Root::LocalMachine, registrytest::kWriterKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ValueNames().size(), prefixes.size() * kCount);
    for (const std::string& prefix : prefixes) {
        for (int n = 0; n < kCount; ++n) {
            const auto value = key->Query(prefix + "-" + std::to_string(n));
            ASSERT_TRUE(value) << prefix << "-" << n;
            EXPECT_EQ(value->data, reg::EncodeDword(static_cast<std::uint32_t>(n)));
        }
    }
}

TEST(HiveSharedStartTest, FreshHiveMadeByManyAtOnceIsNeverMovedAside) {
    for (int round = 0; round < 8; ++round) {
        registrytest::ScopedHive hive;   // no file yet: whoever comes first makes it
        std::vector<std::string> prefixes;
        RaceOnHive("fresh" + std::to_string(round), prefixes);
        EXPECT_EQ(MovedAside(hive.Folder()), std::vector<fs::path>{}) << "round " << round;
        ExpectEveryValue(prefixes);
        if (HasFailure()) return;
    }
}

TEST(HiveSharedStartTest, ExistingHiveOpenedByManyAtOnceKeepsItsValues) {
    registrytest::ScopedHive hive;
    std::vector<std::string> prefixes;
    prefixes.push_back("before");
    ASSERT_EQ(registrytest::WriteValues("before", kCount), 0);
    for (int round = 0; round < 4; ++round) {
        RaceOnHive("again" + std::to_string(round), prefixes);
        EXPECT_EQ(MovedAside(hive.Folder()), std::vector<fs::path>{}) << "round " << round;
        if (HasFailure()) return;
    }
    ExpectEveryValue(prefixes);
}

}   // namespace
