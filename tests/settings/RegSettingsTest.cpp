// The settings store against a real hive file: key layout, value forms, defaults, the
// edge cases of reading, and the debug texts of failure.

#include "HiveTestSupport.h"
#include "platform/debug/DebugOutput.h"
#include "platform/registry/RegistryKey.h"
#include "settings/RegSettings.h"

#include <gtest/gtest.h>

namespace reg = platform::registry;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr const char* kCreateFailed = "Could not create the registry key.\n";
constexpr const char* kSetFailed = "Could not set the value to key.\n";

std::string SectionKey(const std::string& section) { return std::string(kRegistryBasePath) + "\\" + section; }

// Stores raw bytes the way someone editing the registry by hand might.
void StoreRaw(const std::string& section, const std::string& name, std::uint32_t type, const Bytes& data) {
    auto key = reg::Key::Create(reg::Root::LocalMachine, SectionKey(section));
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->Set(name, type, data));
}

std::optional<reg::Value> Stored(const std::string& section, const std::string& name) {
    auto key = reg::Key::Open(reg::Root::LocalMachine, SectionKey(section));
    return key ? key->Query(name) : std::nullopt;
}

class RegSettingsTest : public testing::Test {
protected:
    registrytest::ScopedHive hive;
    CRegSettings settings;
};

TEST_F(RegSettingsTest, ReadingWithoutTheBaseKeyGivesTheDefaultAndLeavesAnEmptySection) {
    ASSERT_FALSE(reg::Key::Open(reg::Root::LocalMachine, kRegistryBasePath));
    platform::DebugCapture debug;
    EXPECT_EQ(settings.ReadNumber(kSectionAVSettings, "FrameRate", 5), 5);
    EXPECT_EQ(settings.ReadString(kSectionFileProperties, "AVIFileName", ""), "");
    EXPECT_EQ(settings.ReadString(kSectionAVSettings, "OutputFormat", "AVI"), "AVI");
    for (const char* section : {kSectionAVSettings, kSectionFileProperties}) {
        auto key = reg::Key::Open(reg::Root::LocalMachine, SectionKey(section));
        ASSERT_TRUE(key) << section;
        EXPECT_TRUE(key->ValueNames().empty()) << section;
    }
    EXPECT_FALSE(reg::Key::Open(reg::Root::LocalMachine, SectionKey(kSectionFinish)));   // untouched
    EXPECT_EQ(debug.Text(), "");
}

TEST_F(RegSettingsTest, ValuesNoDialogWritesKeepTheirDefaults) {
    EXPECT_EQ(settings.ReadNumber(kSectionAVSettings, "QualityFactor", 80), 80);
    EXPECT_EQ(settings.ReadNumber(kSectionPPTSettings, "DeleteIntermediateFile", 1), 1);
    EXPECT_EQ(settings.ReadNumber(kSectionFinish, "RunVideo", 1), 1);
}

TEST_F(RegSettingsTest, ValuesSetByHandWithTheToolAreRead) {
    const std::string tool = VELMORA_REG_TOOL;
    const auto set = [&](const char* section, const char* name, const char* data) {
        const auto result = testsupport::Run(
            {tool, "add", "HKLM\\" + SectionKey(section), "/v", name, "/t", "REG_DWORD", "/d", data, "/f"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
    };
    set(kSectionAVSettings, "QualityFactor", "90");
    set(kSectionPPTSettings, "DeleteIntermediateFile", "0");
    set(kSectionFinish, "RunVideo", "0x0");
    EXPECT_EQ(settings.ReadNumber(kSectionAVSettings, "QualityFactor", 80), 90);
    EXPECT_EQ(settings.ReadNumber(kSectionPPTSettings, "DeleteIntermediateFile", 1), 0);
    EXPECT_EQ(settings.ReadNumber(kSectionFinish, "RunVideo", 1), 0);
}

TEST_F(RegSettingsTest, WriteNumberStoresAFourByteDword) {
    EXPECT_TRUE(settings.WriteNumber(kSectionAVSettings, "FrameRate", 25));
    EXPECT_TRUE(settings.WriteNumber(kSectionAVSettings, "Negative", -2));
    const auto stored = Stored(kSectionAVSettings, "FrameRate");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, reg::REG_DWORD);
    EXPECT_EQ(stored->data, (Bytes{25, 0, 0, 0}));
    EXPECT_EQ(settings.ReadNumber(kSectionAVSettings, "FrameRate", 5), 25);
    EXPECT_EQ(settings.ReadNumber(kSectionAVSettings, "Negative", 5), -2);
}

TEST_F(RegSettingsTest, NamesIgnoreCase) {
    EXPECT_TRUE(settings.WriteNumber("avsettings", "qualityfactor", 70));
    EXPECT_EQ(settings.ReadNumber("AVSETTINGS", "QualityFactor", 80), 70);
    EXPECT_TRUE(settings.WriteString("file properties", "aviFILEname", "/v/a.avi"));
    EXPECT_EQ(settings.ReadString(kSectionFileProperties, "AVIFileName", ""), "/v/a.avi");
}

struct ByteCountCase {
    const char* name;
    std::string text;
    std::size_t bytes;   // twice the UTF-16 length plus 2
};

class WriteStringBytesTest : public RegSettingsTest, public testing::WithParamInterface<ByteCountCase> {};

TEST_P(WriteStringBytesTest, StoresTwiceTheLengthPlusTwo) {
    const ByteCountCase& c = GetParam();
    EXPECT_TRUE(settings.WriteString(kSectionAVSettings, "OutputFileName", c.text));
    const auto stored = Stored(kSectionAVSettings, "OutputFileName");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, reg::REG_SZ);
    EXPECT_EQ(stored->data.size(), c.bytes);
    EXPECT_EQ(settings.ReadString(kSectionAVSettings, "OutputFileName", "default"), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteStringBytesTest,
                         testing::Values(ByteCountCase{"Empty", "", 2}, ByteCountCase{"Ascii", "AVI", 8},
                                         ByteCountCase{"Umlauts", "Größe", 12},       // 5 units
                                         ByteCountCase{"Cjk", "動画.avi", 14},        // 6 units
                                         ByteCountCase{"BeyondBmp", "🎬 clip", 16}),   // surrogate pair: 7 units
                         [](const auto& test) { return std::string(test.param.name); });

struct ReadStringCase {
    const char* name;
    std::optional<std::pair<std::uint32_t, Bytes>> stored;   // nullopt: no value at all
    const char* defaultText;
    std::string expected;
};

class ReadStringTest : public RegSettingsTest, public testing::WithParamInterface<ReadStringCase> {};

TEST_P(ReadStringTest, ReadsTheStoredTextOrTheDefault) {
    const ReadStringCase& c = GetParam();
    if (c.stored) StoreRaw(kSectionAVSettings, "Text", c.stored->first, c.stored->second);
    EXPECT_EQ(settings.ReadString(kSectionAVSettings, "Text", c.defaultText), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadStringTest,
    testing::Values(
        ReadStringCase{"Missing", std::nullopt, "AVI", "AVI"},
        ReadStringCase{"MissingNullDefault", std::nullopt, nullptr, ""},
        ReadStringCase{"Stored", std::pair{reg::REG_SZ, reg::EncodeString("MP4")}, "AVI", "MP4"},
        ReadStringCase{"StoredEmptyIsNotTheDefault", std::pair{reg::REG_SZ, reg::EncodeString("")}, "AVI", ""},
        ReadStringCase{"OtherTypeIsReadAsText", std::pair{reg::REG_EXPAND_SZ, reg::EncodeString("FLV")}, "AVI", "FLV"},
        ReadStringCase{"UpToTheFirstNul", std::pair{reg::REG_SZ, Bytes{'a', 0, 0, 0, 'b', 0, 0, 0}}, "AVI", "a"},
        ReadStringCase{"WithoutNul", std::pair{reg::REG_BINARY, Bytes{'W', 0, 'M', 0, 'V', 0}}, "AVI", "WMV"},
        ReadStringCase{"NoBytes", std::pair{reg::REG_BINARY, Bytes{}}, "AVI", ""},
        ReadStringCase{"OddByteCount", std::pair{reg::REG_BINARY, Bytes{'a', 0, 'b'}}, "AVI", "AVI"},
        ReadStringCase{"DwordAsText", std::pair{reg::REG_DWORD, reg::EncodeDword('A')}, "AVI", "A"}),
    [](const auto& test) { return std::string(test.param.name); });

struct ReadNumberCase {
    const char* name;
    std::optional<std::pair<std::uint32_t, Bytes>> stored;
    std::int32_t expected;   // the default is 80
};

class ReadNumberTest : public RegSettingsTest, public testing::WithParamInterface<ReadNumberCase> {};

TEST_P(ReadNumberTest, ReadsFourBytesOrTheDefault) {
    const ReadNumberCase& c = GetParam();
    if (c.stored) StoreRaw(kSectionAVSettings, "QualityFactor", c.stored->first, c.stored->second);
    EXPECT_EQ(settings.ReadNumber(kSectionAVSettings, "QualityFactor", 80), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumberTest,
    testing::Values(ReadNumberCase{"Missing", std::nullopt, 80},
                    ReadNumberCase{"Dword", std::pair{reg::REG_DWORD, reg::EncodeDword(95)}, 95},
                    ReadNumberCase{"HighBitIsNegative", std::pair{reg::REG_DWORD, reg::EncodeDword(0xFFFFFFFFu)}, -1},
                    ReadNumberCase{"FourBytesOfAnyType", std::pair{reg::REG_BINARY, Bytes{1, 1, 0, 0}}, 257},
                    ReadNumberCase{"StringIsTooLong", std::pair{reg::REG_SZ, reg::EncodeString("90")}, 80},
                    ReadNumberCase{"QwordIsTooLong", std::pair{reg::REG_QWORD, Bytes{90, 0, 0, 0, 0, 0, 0, 0}}, 80},
                    ReadNumberCase{"TwoBytesAreTooShort", std::pair{reg::REG_BINARY, Bytes{90, 0}}, 80},
                    ReadNumberCase{"NoBytes", std::pair{reg::REG_DWORD, Bytes{}}, 80}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(RegSettingsTest, UnusableHiveGivesDefaultsFalseAndTheCreateText) {
    testsupport::TempDir dir;
    registrytest::WriteFile(dir / "plain-file", "x");
    testsupport::ScopedEnv env("VELMORA_REGISTRY", (dir / "plain-file" / "registry.db").string());
    platform::DebugCapture debug;
    EXPECT_FALSE(settings.WriteString(kSectionAVSettings, "OutputFormat", "MP4"));
    EXPECT_FALSE(settings.WriteNumber(kSectionAVSettings, "FrameRate", 25));
    EXPECT_EQ(settings.ReadString(kSectionAVSettings, "OutputFormat", "AVI"), "AVI");
    EXPECT_EQ(settings.ReadNumber(kSectionAVSettings, "FrameRate", 5), 5);
    EXPECT_EQ(debug.Count(kCreateFailed), 4) << debug.Text();
    EXPECT_FALSE(debug.Contains(kSetFailed));
}

TEST_F(RegSettingsTest, SectionNameTooLongForAKeyGivesTheCreateText) {
    platform::DebugCapture debug;
    const std::string section(256, 's');
    EXPECT_FALSE(settings.WriteNumber(section, "FrameRate", 25));
    EXPECT_EQ(settings.ReadNumber(section, "FrameRate", 5), 5);
    EXPECT_EQ(debug.Count(kCreateFailed), 2) << debug.Text();
}

TEST_F(RegSettingsTest, ValueThatCannotBeSetGivesTheSetTextAndKeepsTheOldValues) {
    ASSERT_TRUE(settings.WriteNumber(kSectionAVSettings, "FrameRate", 25));
    platform::DebugCapture debug;
    const std::string tooLongName(16384, 'n');   // past the registry's limit for value names
    EXPECT_FALSE(settings.WriteString(kSectionAVSettings, tooLongName, "x"));
    EXPECT_FALSE(settings.WriteNumber(kSectionAVSettings, tooLongName, 1));
    EXPECT_EQ(debug.Text(), std::string(kSetFailed) + kSetFailed);
    EXPECT_EQ(settings.ReadNumber(kSectionAVSettings, "FrameRate", 5), 25);
}

}   // namespace
