// Keys and values in a real hive file: paths, case, types, deletion, text forms.

#include "HiveTestSupport.h"
#include "platform/debug/DebugOutput.h"
#include "platform/registry/RegistryKey.h"

#include <gtest/gtest.h>

namespace reg = platform::registry;
using reg::Key;
using reg::Root;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes B(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

struct HivePathCase {
    const char* name;
    std::optional<std::string> velmoraRegistry, xdgConfigHome, home;
    std::string expected;
};

class HivePathTest : public testing::TestWithParam<HivePathCase> {};

TEST_P(HivePathTest, FollowsTheEnvironment) {
    const HivePathCase& c = GetParam();
    testsupport::ScopedEnv a("VELMORA_REGISTRY", c.velmoraRegistry);
    testsupport::ScopedEnv b("XDG_CONFIG_HOME", c.xdgConfigHome);
    testsupport::ScopedEnv h("HOME", c.home);
    EXPECT_EQ(reg::HivePath(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HivePathTest,
    testing::Values(HivePathCase{"Explicit", "/data/hive.db", "/cfg", "/home/u", "/data/hive.db"},
                    HivePathCase{"Xdg", std::nullopt, "/cfg", "/home/u", "/cfg/velmora/registry.db"},
                    HivePathCase{"EmptyExplicitIsIgnored", "", "/cfg", "/home/u", "/cfg/velmora/registry.db"},
                    HivePathCase{"HomeConfig", std::nullopt, std::nullopt, "/home/u",
                                 "/home/u/.config/velmora/registry.db"},
                    HivePathCase{"RelativeXdgIsIgnored", std::nullopt, "rel/cfg", "/home/u",
                                 "/home/u/.config/velmora/registry.db"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HiveLocationTest, DefaultFolderIsCreated) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv a("VELMORA_REGISTRY", std::nullopt);
    testsupport::ScopedEnv b("XDG_CONFIG_HOME", (dir / "config").string());
    ASSERT_TRUE(Key::Create(Root::LocalMachine, "SOFTWARE"));
    EXPECT_TRUE(std::filesystem::exists(dir / "config" / "velmora" / "registry.db"));
}

class RegistryKeyTest : public testing::Test {
protected:
    registrytest::ScopedHive hive;
};

TEST_F(RegistryKeyTest, CreateMakesMissingParentsAndOpenOnlyFinds) {
    EXPECT_FALSE(Key::Open(Root::LocalMachine, "SOFTWARE\\Quillstane Software"));
    auto key = Key::Create(Root::LocalMachine, "SOFTWARE\\Quillstane Software\\Velmora\\AVSettings");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->Path(), "SOFTWARE\\Quillstane Software\\Velmora\\AVSettings");
    auto parent = Key::Open(Root::LocalMachine, "SOFTWARE\\Quillstane Software");
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->SubkeyNames(), std::vector<std::string>{"Velmora"});
    EXPECT_FALSE(Key::Open(Root::LocalMachine, "SOFTWARE\\Other"));
    EXPECT_FALSE(Key::Open(Root::LocalMachine, "SOFTWARE\\Other"));   // Open left nothing behind
}

TEST_F(RegistryKeyTest, RootsAreSeparate) {
    auto machine = Key::Create(Root::LocalMachine, "Powerpoint.Application\\CurVer");
    ASSERT_TRUE(machine);
    ASSERT_TRUE(machine->Set("", reg::REG_SZ, reg::EncodeString("machine")));
    EXPECT_FALSE(Key::Open(Root::ClassesRoot, "Powerpoint.Application\\CurVer"));
    auto classes = Key::Create(Root::ClassesRoot, "Powerpoint.Application\\CurVer");
    ASSERT_TRUE(classes);
    EXPECT_FALSE(classes->Query(""));
    auto root = Key::Open(Root::ClassesRoot, "");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->SubkeyNames(), std::vector<std::string>{"Powerpoint.Application"});
}

TEST_F(RegistryKeyTest, NamesIgnoreCaseAndKeepTheirSpelling) {
    ASSERT_TRUE(Key::Create(Root::LocalMachine, "SOFTWARE\\Quillstane Software"));
    auto again = Key::Create(Root::LocalMachine, "software\\QUILLSTANE software");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Path(), "SOFTWARE\\Quillstane Software");

    ASSERT_TRUE(again->Set("QualityFactor", reg::REG_DWORD, reg::EncodeDword(80)));
    ASSERT_TRUE(again->Set("QUALITYFACTOR", reg::REG_DWORD, reg::EncodeDword(90)));
    EXPECT_EQ(again->ValueNames(), std::vector<std::string>{"QualityFactor"});
    auto value = again->Query("qualityfactor");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data, reg::EncodeDword(90));
}

struct FoldCase {
    const char* created;
    const char* lookedUp;
    bool same;
};

class NameFoldingTest : public RegistryKeyTest, public testing::WithParamInterface<FoldCase> {};

TEST_P(NameFoldingTest, LooksUpKeysAndValues) {
    const FoldCase& c = GetParam();
    auto key = Key::Create(Root::LocalMachine, std::string("Fold\\") + c.created);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->Set(c.created, reg::REG_DWORD, reg::EncodeDword(1)));
    EXPECT_EQ(Key::Open(Root::LocalMachine, std::string("fold\\") + c.lookedUp).has_value(), c.same);
    EXPECT_EQ(key->Query(c.lookedUp).has_value(), c.same);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameFoldingTest,
                         testing::Values(FoldCase{"AVSettings", "avsettings", true},
                                         FoldCase{"Ärger Größe", "äRGER gRÖSSE", false},   // ß is not "SS"
                                         FoldCase{"Ärger", "äRGER", true}, FoldCase{"ΣΟΦΙΑ", "σοφια", true},
                                         FoldCase{"Привет", "пРИВЕТ", true}, FoldCase{"Ｆｕｌｌ", "ｆｕｌｌ", true},
                                         FoldCase{"Setting1", "Setting2", false}, FoldCase{"日本", "日本", true}));

TEST_F(RegistryKeyTest, ValuesKeepTypeAndBytes) {
    auto key = Key::Create(Root::LocalMachine, "Types");
    ASSERT_TRUE(key);
    const std::vector<std::pair<std::uint32_t, Bytes>> values = {
        {reg::REG_SZ, reg::EncodeString("AVI")},
        {reg::REG_DWORD, reg::EncodeDword(0xFFFFFFFFu)},
        {reg::REG_BINARY, B({0, 1, 0, 2})},
        {reg::REG_BINARY, {}},
        {reg::REG_QWORD, B({1, 2, 3, 4, 5, 6, 7, 8})},
        {42, B({9})},
    };
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_TRUE(key->Set("v" + std::to_string(i), values[i].first, values[i].second));
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto value = key->Query("v" + std::to_string(i));
        ASSERT_TRUE(value) << i;
        EXPECT_EQ(value->type, values[i].first) << i;
        EXPECT_EQ(value->data, values[i].second) << i;
    }
    EXPECT_EQ(key->ValueNames().size(), values.size());
}

TEST_F(RegistryKeyTest, DefaultValueHasTheEmptyName) {
    auto key = Key::Create(Root::ClassesRoot, "Powerpoint.Application\\CurVer");
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->Query(""));
    ASSERT_TRUE(key->Set("", reg::REG_SZ, reg::EncodeString("PowerPoint.Application.12")));
    auto value = key->Query("");
    ASSERT_TRUE(value);
    EXPECT_EQ(reg::DecodeString(value->data), "PowerPoint.Application.12");
}

TEST_F(RegistryKeyTest, DeleteRemovesOneValue) {
    auto key = Key::Create(Root::LocalMachine, "Del");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->Set("a", reg::REG_DWORD, reg::EncodeDword(1)));
    ASSERT_TRUE(key->Set("b", reg::REG_DWORD, reg::EncodeDword(2)));
    EXPECT_TRUE(key->Delete("A"));
    EXPECT_FALSE(key->Delete("a"));
    EXPECT_FALSE(key->Query("a"));
    EXPECT_EQ(key->ValueNames(), std::vector<std::string>{"b"});
}

TEST_F(RegistryKeyTest, DeleteTreeRemovesEverythingBelow) {
    auto top = Key::Create(Root::LocalMachine, "Tree");
    auto deep = Key::Create(Root::LocalMachine, "Tree\\A\\B");
    auto beside = Key::Create(Root::LocalMachine, "TreeBeside");
    ASSERT_TRUE(top && deep && beside);
    ASSERT_TRUE(deep->Set("x", reg::REG_DWORD, reg::EncodeDword(1)));
    ASSERT_TRUE(beside->Set("x", reg::REG_DWORD, reg::EncodeDword(2)));

    EXPECT_TRUE(Key::DeleteTree(Root::LocalMachine, "tree"));
    EXPECT_FALSE(Key::Open(Root::LocalMachine, "Tree"));
    EXPECT_FALSE(Key::Open(Root::LocalMachine, "Tree\\A\\B"));
    EXPECT_TRUE(beside->Query("x"));
    // A key still open on a deleted key refuses work, as on Windows.
    EXPECT_FALSE(deep->Query("x"));
    EXPECT_FALSE(deep->Set("y", reg::REG_DWORD, reg::EncodeDword(1)));
    EXPECT_FALSE(Key::DeleteTree(Root::LocalMachine, "Tree"));
    EXPECT_FALSE(Key::DeleteTree(Root::LocalMachine, ""));   // roots stay
    // A new key of the old name is a new key: the old values are gone.
    auto again = Key::Create(Root::LocalMachine, "Tree\\A\\B");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->ValueNames().empty());
}

TEST_F(RegistryKeyTest, NameLengthsFollowTheWindowsLimits) {
    EXPECT_TRUE(Key::Create(Root::LocalMachine, "Long\\" + std::string(255, 'k')));
    EXPECT_FALSE(Key::Create(Root::LocalMachine, "Long\\" + std::string(256, 'k')));
    auto key = Key::Create(Root::LocalMachine, "Long");
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->Set(std::string(16383, 'v'), reg::REG_DWORD, reg::EncodeDword(1)));
    EXPECT_FALSE(key->Set(std::string(16384, 'v'), reg::REG_DWORD, reg::EncodeDword(1)));
}

TEST_F(RegistryKeyTest, ValuesSurviveReopeningTheHive) {
    {
        auto key = Key::Create(Root::LocalMachine, "Persist");
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->Set("n", reg::REG_DWORD, reg::EncodeDword(7)));
    }
    {
        registrytest::ScopedHive other;   // this thread's connection moves to another file
        EXPECT_FALSE(Key::Open(Root::LocalMachine, "Persist"));
    }
    auto key = Key::Open(Root::LocalMachine, "Persist");
    ASSERT_TRUE(key);
    auto value = key->Query("n");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data, reg::EncodeDword(7));
}

TEST(HiveUnusableTest, UnwritableLocationFailsWithADebugLine) {
    testsupport::TempDir dir;
    registrytest::WriteFile(dir / "plain-file", "not a folder");
    testsupport::ScopedEnv env("VELMORA_REGISTRY", (dir / "plain-file" / "registry.db").string());
    platform::DebugCapture debug;
    EXPECT_FALSE(Key::Create(Root::LocalMachine, "SOFTWARE"));
    EXPECT_FALSE(Key::Open(Root::LocalMachine, "SOFTWARE"));
    EXPECT_TRUE(debug.Contains("plain-file/registry.db")) << debug.Text();
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "plain-file"));   // nothing moved aside
}

struct TextCase {
    const char* name;
    std::string utf8;
    Bytes bytes;
};

class StringBytesTest : public testing::TestWithParam<TextCase> {};

TEST_P(StringBytesTest, EncodesAsUtf16WithItsNul) {
    EXPECT_EQ(reg::EncodeString(GetParam().utf8), GetParam().bytes);
    EXPECT_EQ(reg::DecodeString(GetParam().bytes), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringBytesTest,
                         testing::Values(TextCase{"Empty", "", B({0, 0})},
                                         TextCase{"Ascii", "AVI", B({'A', 0, 'V', 0, 'I', 0, 0, 0})},
                                         TextCase{"Latin", "Ü", B({0xDC, 0, 0, 0})},
                                         TextCase{"Cjk", "日", B({0xE5, 0x65, 0, 0})},
                                         TextCase{"SurrogatePair", "😀", B({0x3D, 0xD8, 0x00, 0xDE, 0, 0})}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(StringBytesTest, DecodeStopsAtTheFirstNulOrTheEnd) {
    EXPECT_EQ(reg::DecodeString(B({'a', 0, 0, 0, 'b', 0, 0, 0})), "a");
    EXPECT_EQ(reg::DecodeString(B({'a', 0, 'b', 0})), "ab");
    EXPECT_EQ(reg::DecodeString(B({'a', 0, 'b'})), "a");   // a stray last byte is no character
    EXPECT_EQ(reg::DecodeString({}), "");
    EXPECT_EQ(reg::DecodeString(B({0x00, 0xD8, 'a', 0})),
              "\xEF\xBF\xBD"
              "a");   // lone surrogate
}

TEST(StringBytesTest, MalformedUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(reg::EncodeString("a\xFF"), B({'a', 0, 0xFD, 0xFF, 0, 0}));
    EXPECT_EQ(reg::EncodeString("\xE6\x97"), B({0xFD, 0xFF, 0xFD, 0xFF, 0, 0}));   // cut-off sequence
}

TEST(DwordBytesTest, LittleEndianFourBytes) {
    EXPECT_EQ(reg::EncodeDword(0x12345678u), B({0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(reg::EncodeDword(80), B({80, 0, 0, 0}));
}

}   // namespace
