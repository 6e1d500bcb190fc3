// A damaged hive file is moved aside and kept, one debug line names both files, and a fresh
// hive takes its place.

#include "HiveTestSupport.h"
#include "platform/debug/DebugOutput.h"
#include "platform/registry/RegistryKey.h"
#include "support/FileContents.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace reg = platform::registry;
namespace fs = std::filesystem;

namespace {

std::string RandomBytes(std::size_t size) {
    std::mt19937 random(1234);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// A real hive with enough values to span many pages, closed (and checkpointed) afterwards.
std::string HealthyHiveBytes(const fs::path& file) {
    {
        testsupport::ScopedEnv env("VELMORA_REGISTRY", file.string());
        auto key = reg::Key::Create(reg::Root::LocalMachine, "Old\\Values");
        for (int n = 0; n < 200; ++n)
            key->Set("value" + std::to_string(n), reg::REG_BINARY, std::vector<std::uint8_t>(300, std::uint8_t(n)));
    }
    // This thread's connection goes to another file, so the first one is closed and whole.
    registrytest::ScopedHive elsewhere;
    reg::Key::Create(reg::Root::LocalMachine, "Elsewhere");
    return testsupport::FileContents(file);
}

std::vector<fs::path> DamagedCopies(const fs::path& hive) {
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(hive.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(hive.filename().string() + ".damaged-", 0) == 0 && name.find("-wal") == std::string::npos)
            copies.push_back(entry.path());
    }
    return copies;
}

enum class Damage { RandomBytes, Text, Truncated, ScribbledPages };

struct DamageCase {
    const char* name;
    Damage damage;
};

class HiveDamageTest : public testing::TestWithParam<DamageCase> {
protected:
    // Writes the damaged file at hive.File(); returns its bytes.
    std::string MakeDamagedFile(Damage damage) {
        std::string bytes;
        switch (damage) {
        case Damage::RandomBytes: bytes = RandomBytes(8192); break;
        case Damage::Text: bytes = "these are the user's settings, honest\n"; break;
        case Damage::Truncated: {
            bytes = HealthyHiveBytes(hive.Folder() / "source.db");
            bytes.resize(bytes.size() / 2 + 100);   // cut mid-page
            break;
        }
        case Damage::ScribbledPages: {
            bytes = HealthyHiveBytes(hive.Folder() / "source.db");
            const std::string noise = RandomBytes(bytes.size() / 2);
            bytes.replace(bytes.size() / 4, noise.size(), noise);   // header kept, pages garbage
            break;
        }
        }
        registrytest::WriteFile(hive.File(), bytes);
        return bytes;
    }

    registrytest::ScopedHive hive;
};

TEST_P(HiveDamageTest, IsMovedAsideAndAFreshHiveWorks) {
    const std::string damagedBytes = MakeDamagedFile(GetParam().damage);
    platform::DebugCapture debug;

    auto key = reg::Key::Create(reg::Root::LocalMachine, "SOFTWARE\\Fresh");
    ASSERT_TRUE(key) << debug.Text();
    ASSERT_TRUE(key->Set("n", reg::REG_DWORD, reg::EncodeDword(5)));
    auto value = key->Query("n");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data, reg::EncodeDword(5));
    EXPECT_FALSE(reg::Key::Open(reg::Root::LocalMachine, "Old\\Values"));

    const auto copies = DamagedCopies(hive.File());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(testsupport::FileContents(copies[0]), damagedBytes);   // kept as it was
    EXPECT_EQ(debug.Count("was damaged"), 1) << debug.Text();
    EXPECT_TRUE(debug.Contains(hive.File().string())) << debug.Text();
    EXPECT_TRUE(debug.Contains(copies[0].string())) << debug.Text();
}

INSTANTIATE_TEST_SUITE_P(Cases, HiveDamageTest,
                         testing::Values(DamageCase{"RandomBytes", Damage::RandomBytes},
                                         DamageCase{"Text", Damage::Text}, DamageCase{"Truncated", Damage::Truncated},
                                         DamageCase{"ScribbledPages", Damage::ScribbledPages}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(HiveDamageRaceTest, ThreadsFindingOneDamagedFileMoveItOnce) {
    registrytest::ScopedHive hive;
    registrytest::WriteFile(hive.File(), RandomBytes(4096));
    platform::DebugCapture debug;

    constexpr int kThreads = 6;
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto key = reg::Key::Create(reg::Root::LocalMachine, "Race");
            ok[t] = key && key->Set("t" + std::to_string(t), reg::REG_DWORD, reg::EncodeDword(t));
        });
    }
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(ok[t]) << t;
    EXPECT_EQ(DamagedCopies(hive.File()).size(), 1u);
    EXPECT_EQ(debug.Count("was damaged"), 1) << debug.Text();
    auto key = reg::Key::Open(reg::Root::LocalMachine, "Race");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ValueNames().size(), std::size_t(kThreads));   // no write went into the old file
}

TEST(HiveDamageRaceTest, AnEmptyFileIsAFreshHiveNotDamage) {
    registrytest::ScopedHive hive;
    registrytest::WriteFile(hive.File(), "");
    platform::DebugCapture debug;
    EXPECT_TRUE(reg::Key::Create(reg::Root::LocalMachine, "SOFTWARE"));
    EXPECT_TRUE(DamagedCopies(hive.File()).empty());
    EXPECT_FALSE(debug.Contains("damaged"));
}

}   // namespace
