// Several threads and several processes on one hive at once: nothing written is lost and no
// reader sees half a value.

#include "HiveTestSupport.h"
#include "HiveWriter.h"
#include "platform/registry/RegistryKey.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace reg = platform::registry;

namespace {

// Every value of every writer is there, with its own number.
void ExpectAllWritten(const std::vector<std::string>& prefixes, int count) {
    auto key = reg::Key::Open(reg::Root::LocalMachine, registrytest::kWriterKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ValueNames().size(), prefixes.size() * count);
    for (const std::string& prefix : prefixes) {
        for (int n = 0; n < count; ++n) {
            const auto value = key->Query(prefix + "-" + std::to_string(n));
            ASSERT_TRUE(value) << prefix << "-" << n;
            EXPECT_EQ(value->data, reg::EncodeDword(static_cast<std::uint32_t>(n)));
        }
    }
    // Keys created by all writers at once exist once each.
    auto subkeys = key->SubkeyNames();
    EXPECT_EQ(subkeys.size(), prefixes.size() + 1);
    auto common = reg::Key::Open(reg::Root::LocalMachine, std::string(registrytest::kWriterKey) + "\\Common");
    ASSERT_TRUE(common);
    EXPECT_EQ(common->SubkeyNames(), std::vector<std::string>{"Deep"});
}

TEST(HiveConcurrencyTest, ThreadsWritingAtOnceLoseNothing) {
    registrytest::ScopedHive hive;
    constexpr int kThreads = 8;
    constexpr int kCount = 60;
    std::vector<std::string> prefixes;
    for (int t = 0; t < kThreads; ++t) prefixes.push_back("thread" + std::to_string(t));

    std::vector<int> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { results[t] = registrytest::WriteValues(prefixes[t], kCount); });
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], 0) << prefixes[t];
    ExpectAllWritten(prefixes, kCount);
}

TEST(HiveConcurrencyTest, ProcessesWritingAtOnceLoseNothing) {
    registrytest::ScopedHive hive;   // the file does not exist yet: every process may make it
    constexpr int kCount = 80;
    const std::vector<std::string> prefixes = {"first", "second", "third", "own"};

    std::vector<std::unique_ptr<testsupport::ChildProcess>> children;
    for (int i = 0; i < 3; ++i) {
        children.push_back(std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
            testsupport::SelfExecutable(), registrytest::kWriterSwitch, prefixes[i], std::to_string(kCount)}));
        ASSERT_TRUE(children.back()->Started());
    }
    EXPECT_EQ(registrytest::WriteValues(prefixes[3], kCount), 0);
    for (auto& child : children) {
        EXPECT_EQ(child->Wait(std::chrono::seconds(240)), std::optional<int>(0));
    }
    ExpectAllWritten(prefixes, kCount);
}

TEST(HiveConcurrencyTest, ReaderNeverSeesHalfAValue) {
    registrytest::ScopedHive hive;
    constexpr std::size_t kSize = 64 * 1024;   // many database pages per value
    constexpr int kWriters = 3;
    constexpr int kRounds = 30;
    ASSERT_TRUE(reg::Key::Create(reg::Root::LocalMachine, "Torn"));

    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> failedWrites{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                auto key = reg::Key::Open(reg::Root::LocalMachine, "Torn");
                const std::vector<std::uint8_t> blob(kSize, static_cast<std::uint8_t>(w * kRounds + round + 1));
                if (!key || !key->Set("Blob", reg::REG_BINARY, blob)) ++failedWrites;
            }
            --writersLeft;
        });
    }
    int reads = 0;
    int torn = 0;
    // Read until the writers are done, and once more after.
    for (bool last = false; !last;) {
        last = writersLeft == 0;
        auto key = reg::Key::Open(reg::Root::LocalMachine, "Torn");
        ASSERT_TRUE(key);
        const auto value = key->Query("Blob");
        if (!value) continue;
        ++reads;
        const bool whole = value->data.size() == kSize && std::all_of(value->data.begin(), value->data.end(),
                                                                      [&](auto b) { return b == value->data[0]; });
        if (!whole) ++torn;
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
}

}   // namespace
