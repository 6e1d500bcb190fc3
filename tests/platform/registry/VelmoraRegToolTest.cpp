// velmora-reg run as a real process against a real hive: add, query, delete, data forms, errors.

#include "HiveTestSupport.h"
#include "platform/registry/RegistryKey.h"

#include <gtest/gtest.h>

namespace reg = platform::registry;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr const char* kAVSettings = "HKLM\\SOFTWARE\\Quillstane Software\\Velmora\\AVSettings";

testsupport::RunResult Tool(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORA_REG_TOOL);
    return testsupport::Run(args);
}

std::optional<reg::Value> Stored(reg::Root root, const std::string& path, const std::string& name) {
    auto key = reg::Key::Open(root, path);
    return key ? key->Query(name) : std::nullopt;
}

class VelmoraRegToolTest : public testing::Test {
protected:
    registrytest::ScopedHive hive;
};

TEST_F(VelmoraRegToolTest, AddQueryDeleteRoundTrip) {
    auto added = Tool({"add", kAVSettings, "/v", "QualityFactor", "/t", "REG_DWORD", "/d", "90", "/f"});
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.out.find("The operation completed successfully."), std::string::npos);
    const auto stored =
        Stored(reg::Root::LocalMachine, "SOFTWARE\\Quillstane Software\\Velmora\\AVSettings", "QualityFactor");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, reg::REG_DWORD);
    EXPECT_EQ(stored->data, reg::EncodeDword(90));

    auto query = Tool({"query", "hklm\\software\\quillstane software\\velmora\\avsettings"});
    EXPECT_EQ(query.exitCode, 0) << query.err;
    EXPECT_NE(query.out.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillstane Software\\Velmora\\AVSettings\n"),
              std::string::npos)
        << query.out;
    EXPECT_NE(query.out.find("    QualityFactor    REG_DWORD    0x5a\n"), std::string::npos) << query.out;

    // Without /f an existing value is overwritten all the same (nothing is ever asked).
    auto again = Tool({"add", kAVSettings, "/v", "QualityFactor", "/t", "REG_DWORD", "/d", "0x50"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(
        Stored(reg::Root::LocalMachine, "SOFTWARE\\Quillstane Software\\Velmora\\AVSettings", "QualityFactor")->data,
        reg::EncodeDword(80));

    auto removed = Tool({"delete", kAVSettings, "/v", "QualityFactor"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_FALSE(
        Stored(reg::Root::LocalMachine, "SOFTWARE\\Quillstane Software\\Velmora\\AVSettings", "QualityFactor"));
    auto gone = Tool({"query", kAVSettings, "/v", "QualityFactor"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_NE(gone.err.find("ERROR:"), std::string::npos);
}

struct DataCase {
    const char* name;
    std::string type;
    std::string data;
    std::uint32_t storedType;
    Bytes bytes;
    std::string shown;
};

class ToolDataTest : public VelmoraRegToolTest, public testing::WithParamInterface<DataCase> {};

TEST_P(ToolDataTest, StoresAndShowsTheData) {
    const DataCase& c = GetParam();
    auto added = Tool({"add", "HKLM\\Data", "/v", "x", "/t", c.type, "/d", c.data});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const auto stored = Stored(reg::Root::LocalMachine, "Data", "x");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, c.storedType);
    EXPECT_EQ(stored->data, c.bytes);
    auto query = Tool({"query", "HKLM\\Data", "/v", "x"});
    EXPECT_EQ(query.exitCode, 0);
    EXPECT_NE(query.out.find("    x    " + c.type + "    " + c.shown + "\n"), std::string::npos) << query.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolDataTest,
    testing::Values(
        DataCase{"Text", "REG_SZ", "MP4", reg::REG_SZ, reg::EncodeString("MP4"), "MP4"},
        DataCase{"NonAsciiText", "REG_SZ", "Größe", reg::REG_SZ, reg::EncodeString("Größe"), "Größe"},
        DataCase{"DwordDecimal", "REG_DWORD", "90", reg::REG_DWORD, reg::EncodeDword(90), "0x5a"},
        DataCase{"DwordHex", "REG_DWORD", "0x5A", reg::REG_DWORD, reg::EncodeDword(90), "0x5a"},
        DataCase{"DwordLargest", "REG_DWORD", "4294967295", reg::REG_DWORD, reg::EncodeDword(0xFFFFFFFFu),
                 "0xffffffff"},
        DataCase{"DwordNegative", "REG_DWORD", "-1", reg::REG_DWORD, reg::EncodeDword(0xFFFFFFFFu), "0xffffffff"},
        DataCase{"Qword", "REG_QWORD", "0x100000000", reg::REG_QWORD, Bytes{0, 0, 0, 0, 1, 0, 0, 0}, "0x100000000"},
        DataCase{"Binary", "REG_BINARY", "00ff10", reg::REG_BINARY, Bytes{0x00, 0xFF, 0x10}, "00FF10"},
        DataCase{"MultiString", "REG_MULTI_SZ", "a\\0b", reg::REG_MULTI_SZ, Bytes{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0},
                 "a\\0b"},
        DataCase{"ExpandString", "REG_EXPAND_SZ", "%HOME%", reg::REG_EXPAND_SZ, reg::EncodeString("%HOME%"), "%HOME%"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(VelmoraRegToolTest, DefaultValueWithVe) {
    auto added = Tool({"add", "HKCR\\Powerpoint.Application\\CurVer", "/ve", "/d", "PowerPoint.Application.12"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const auto stored = Stored(reg::Root::ClassesRoot, "Powerpoint.Application\\CurVer", "");
    ASSERT_TRUE(stored);
    EXPECT_EQ(reg::DecodeString(stored->data), "PowerPoint.Application.12");
    auto query = Tool({"query", "HKEY_CLASSES_ROOT\\Powerpoint.Application\\CurVer", "/ve"});
    EXPECT_EQ(query.exitCode, 0);
    EXPECT_NE(query.out.find("    (Default)    REG_SZ    PowerPoint.Application.12\n"), std::string::npos) << query.out;
    EXPECT_EQ(Tool({"delete", "HKCR\\Powerpoint.Application\\CurVer", "/ve", "/f"}).exitCode, 0);
    EXPECT_FALSE(Stored(reg::Root::ClassesRoot, "Powerpoint.Application\\CurVer", ""));
}

TEST_F(VelmoraRegToolTest, QueryListsSubkeysAndSearchesBelowWithS) {
    ASSERT_EQ(Tool({"add", "HKLM\\Top\\Child\\Grandchild", "/v", "deep", "/t", "REG_DWORD", "/d", "1"}).exitCode, 0);
    auto flat = Tool({"query", "HKLM\\Top"});
    EXPECT_EQ(flat.exitCode, 0);
    EXPECT_NE(flat.out.find("HKEY_LOCAL_MACHINE\\Top\\Child\n"), std::string::npos) << flat.out;
    EXPECT_EQ(flat.out.find("deep"), std::string::npos) << flat.out;
    auto tree = Tool({"query", "HKLM\\Top", "/s"});
    EXPECT_EQ(tree.exitCode, 0);
    EXPECT_NE(tree.out.find("HKEY_LOCAL_MACHINE\\Top\\Child\\Grandchild\n    deep    REG_DWORD    0x1\n"),
              std::string::npos)
        << tree.out;
}

TEST_F(VelmoraRegToolTest, DeleteAllValuesOrTheWholeKey) {
    ASSERT_EQ(Tool({"add", "HKLM\\Gone\\Sub", "/v", "a", "/d", "1"}).exitCode, 0);
    ASSERT_EQ(Tool({"add", "HKLM\\Gone", "/v", "a", "/d", "1"}).exitCode, 0);
    ASSERT_EQ(Tool({"add", "HKLM\\Gone", "/v", "b", "/d", "2"}).exitCode, 0);
    EXPECT_EQ(Tool({"delete", "HKLM\\Gone", "/va", "/f"}).exitCode, 0);
    auto key = reg::Key::Open(reg::Root::LocalMachine, "Gone");
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->ValueNames().empty());
    EXPECT_TRUE(Stored(reg::Root::LocalMachine, "Gone\\Sub", "a"));   // /va leaves subkeys alone
    EXPECT_EQ(Tool({"delete", "HKLM\\Gone"}).exitCode, 0);
    EXPECT_FALSE(reg::Key::Open(reg::Root::LocalMachine, "Gone"));
    EXPECT_FALSE(reg::Key::Open(reg::Root::LocalMachine, "Gone\\Sub"));
}

TEST_F(VelmoraRegToolTest, AddWithoutValueCreatesTheKey) {
    EXPECT_EQ(Tool({"add", "HKLM\\Empty\\Key"}).exitCode, 0);
    EXPECT_TRUE(reg::Key::Open(reg::Root::LocalMachine, "Empty\\Key"));
}

TEST_F(VelmoraRegToolTest, HelpExitsZero) {
    auto help = Tool({"/?"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("velmora-reg add"), std::string::npos);
    EXPECT_NE(help.out.find(hive.File().string()), std::string::npos);
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
};

class ToolErrorTest : public VelmoraRegToolTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ToolErrorTest, ExitsOneWithAMessage) {
    ASSERT_EQ(Tool({"add", "HKLM\\Present", "/v", "here", "/d", "1"}).exitCode, 0);
    auto result = Tool(GetParam().args);
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_NE(result.err.find("ERROR:"), std::string::npos) << result.err;
    // Nothing was changed by the failed command.
    EXPECT_TRUE(Stored(reg::Root::LocalMachine, "Present", "here"));
    EXPECT_FALSE(reg::Key::Open(reg::Root::LocalMachine, "Never"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolErrorTest,
    testing::Values(
        ErrorCase{"NoArguments", {}}, ErrorCase{"UnknownOperation", {"copy", "HKLM\\Present"}},
        ErrorCase{"NoKey", {"query"}}, ErrorCase{"OtherRoot", {"add", "HKCU\\Never", "/v", "x", "/d", "1"}},
        ErrorCase{"MissingKey", {"query", "HKLM\\Never"}},
        ErrorCase{"MissingValue", {"query", "HKLM\\Present", "/v", "absent"}},
        ErrorCase{"DwordNotANumber", {"add", "HKLM\\Never", "/v", "x", "/t", "REG_DWORD", "/d", "ninety"}},
        ErrorCase{"DwordTooLarge", {"add", "HKLM\\Never", "/v", "x", "/t", "REG_DWORD", "/d", "0x1FFFFFFFF"}},
        ErrorCase{"DwordTooSmall", {"add", "HKLM\\Never", "/v", "x", "/t", "REG_DWORD", "/d", "-2147483649"}},
        ErrorCase{"BinaryOddDigits", {"add", "HKLM\\Never", "/v", "x", "/t", "REG_BINARY", "/d", "abc"}},
        ErrorCase{"UnknownType", {"add", "HKLM\\Never", "/v", "x", "/t", "REG_FOO", "/d", "1"}},
        ErrorCase{"DataWithoutValueName", {"add", "HKLM\\Never", "/d", "1"}},
        ErrorCase{"VWithoutName", {"add", "HKLM\\Never", "/v"}},
        ErrorCase{"VAndVe", {"query", "HKLM\\Present", "/v", "here", "/ve"}},
        ErrorCase{"UnknownSwitch", {"query", "HKLM\\Present", "/z"}},
        ErrorCase{"DeleteMissingValue", {"delete", "HKLM\\Present", "/v", "absent", "/f"}},
        ErrorCase{"DeleteMissingKey", {"delete", "HKLM\\Never", "/f"}},
        ErrorCase{"DeleteRoot", {"delete", "HKLM", "/f"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(VelmoraRegToolHiveTest, UnusableHiveExitsOne) {
    testsupport::TempDir dir;
    registrytest::WriteFile(dir / "plain-file", "x");
    testsupport::ScopedEnv env("VELMORA_REGISTRY", (dir / "plain-file" / "registry.db").string());
    auto result = Tool({"add", "HKLM\\Key", "/v", "x", "/d", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("ERROR:"), std::string::npos) << result.err;
}

}   // namespace
