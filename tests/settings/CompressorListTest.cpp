// BuildCompressorList over a test catalogue (to provoke the cap, duplicates and refusals) and
// over the compressors of this machine, with the query size from a real registry file.

#include "HiveTestSupport.h"

#include "platform/debug/DebugOutput.h"
#include "settings/CompressorList.h"
#include "settings/RegSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace avi = platform::avi;
namespace codec = platform::codec;
using Strings = std::vector<std::string>;

struct TestCompressor {
    std::uint32_t handler;
    std::string description;
    bool opens = true;
    bool compresses = true;
};

// Compressors that answer as told, and remember what they were asked.
class TestCatalogue final : public codec::CompressorCatalogue {
public:
    explicit TestCatalogue(std::vector<TestCompressor> compressors) : m_compressors(std::move(compressors)) {}

    bool Info(std::uint32_t fccType, std::uint32_t index, codec::ICINFO& info) const override {
        ++infoCalls;
        if (fccType != codec::ICTYPE_VIDEO || index >= m_compressors.size()) return false;
        info = codec::ICINFO{};
        info.fccType = codec::ICTYPE_VIDEO;
        info.fccHandler = m_compressors[index].handler;
        std::strcpy(info.szDescription, "(basic information only)");
        return true;
    }

    std::unique_ptr<codec::OpenCompressor> Open(std::uint32_t fccType, std::uint32_t fccHandler,
                                                std::uint32_t mode) const override {
        EXPECT_EQ(fccType, codec::ICTYPE_VIDEO);
        EXPECT_EQ(mode, codec::ICMODE_QUERY);
        opened.push_back(fccHandler);
        for (const TestCompressor& c : m_compressors)
            if (c.handler == fccHandler) return c.opens ? std::make_unique<Open_>(c, *this) : nullptr;
        return nullptr;
    }

    mutable int infoCalls = 0;
    mutable std::vector<std::uint32_t> opened;
    mutable std::vector<avi::BITMAPINFOHEADER> queries;
    mutable int alive = 0;   // opened and not closed yet

private:
    class Open_ final : public codec::OpenCompressor {
    public:
        Open_(const TestCompressor& c, const TestCatalogue& catalogue) : m_c(c), m_catalogue(catalogue) {
            ++m_catalogue.alive;
        }
        ~Open_() override { --m_catalogue.alive; }
        bool CompressQuery(const avi::BITMAPINFOHEADER& input, const avi::BITMAPINFOHEADER* output) override {
            EXPECT_EQ(output, nullptr);
            m_catalogue.queries.push_back(input);
            return m_c.compresses;
        }
        void GetInfo(codec::ICINFO& info) override {
            info.fccType = codec::ICTYPE_VIDEO;
            info.fccHandler = m_c.handler;
            std::snprintf(info.szDescription, sizeof info.szDescription, "%s", m_c.description.c_str());
        }

    private:
        const TestCompressor& m_c;
        const TestCatalogue& m_catalogue;
    };

    std::vector<TestCompressor> m_compressors;
};

std::uint32_t Handler(int n) { return avi::MakeFourCC('t', 's', char('a' + n / 26), char('a' + n % 26)); }
constexpr std::uint32_t kXvid = avi::MakeFourCC('x', 'v', 'i', 'd');

Strings TableDescriptions() {
    Strings descriptions;
    for (int i = 0; CompressorList && i < CompressorList->count; ++i)
        descriptions.emplace_back(CompressorList->records[i].szDescription);
    return descriptions;
}

class CompressorListTest : public testing::Test {
protected:
    ~CompressorListTest() override { ReleaseCompressorList(); }
    registrytest::ScopedHive hive;
};

TEST_F(CompressorListTest, AcceptsInOrderWithTheFullInformation) {
    TestCatalogue catalogue({{Handler(0), "Codec Zero"}, {Handler(1), "Codec One"}, {Handler(2), "Codec Two"}});
    EXPECT_EQ(BuildCompressorList(catalogue), (Strings{"Codec Zero", "Codec One", "Codec Two"}));
    ASSERT_NE(CompressorList, nullptr);
    EXPECT_EQ(CompressorList->count, 3);
    EXPECT_EQ(TableDescriptions(), (Strings{"Codec Zero", "Codec One", "Codec Two"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CompressorList->records[i].fccType, codec::ICTYPE_VIDEO);
        EXPECT_EQ(CompressorList->records[i].fccHandler, Handler(i));
    }
    EXPECT_EQ(CompressorList->records[3].fccHandler, 0u);   // the rest stays zeroed
    EXPECT_EQ(catalogue.alive, 0);                          // every compressor closed again
}

TEST_F(CompressorListTest, XvidIsNeverAcceptedButOnlyInLowerCase) {
    TestCatalogue catalogue({{kXvid, "Xvid MPEG-4 Codec"},
                             {Handler(0), "Codec Zero"},
                             {avi::MakeFourCC('X', 'V', 'I', 'D'), "Upper-case XVID"}});
    EXPECT_EQ(BuildCompressorList(catalogue), (Strings{"Codec Zero", "Upper-case XVID"}));
    EXPECT_EQ(std::count(catalogue.opened.begin(), catalogue.opened.end(), kXvid), 0);
}

TEST_F(CompressorListTest, RefusingAndUnopenableCompressorsAreLeftOutSilently) {
    TestCatalogue catalogue({{Handler(0), "Codec Zero"},
                             {Handler(1), "Refuses", true, false},
                             {Handler(2), "Cannot open", false, true},
                             {Handler(3), "Codec Three"}});
    platform::DebugCapture debug;
    EXPECT_EQ(BuildCompressorList(catalogue), (Strings{"Codec Zero", "Codec Three"}));
    EXPECT_EQ(debug.Text(), "");
    // The refused ones were overwritten by the next candidate.
    EXPECT_EQ(std::string(CompressorList->records[1].szDescription), "Codec Three");
    EXPECT_EQ(catalogue.alive, 0);
}

TEST_F(CompressorListTest, DescriptionsThatBeginAnAcceptedOneAreTakenOnce) {
    TestCatalogue catalogue({{Handler(0), "Codec Alpha Pro"},
                             {Handler(1), "codec ALPHA"},       // the beginning of an accepted one
                             {Handler(2), "Codec Alpha Pro"},   // the same again
                             {Handler(3), "Codec Beta"},
                             {Handler(4), "CODEC ALPHA PRO X"}});   // longer: no accepted one begins with it
    EXPECT_EQ(BuildCompressorList(catalogue), (Strings{"Codec Alpha Pro", "Codec Beta", "CODEC ALPHA PRO X"}));
    EXPECT_EQ(CompressorList->records[0].fccHandler, Handler(0));   // the first one found
    EXPECT_EQ(CompressorList->records[1].fccHandler, Handler(3));
}

TEST_F(CompressorListTest, StopsAtThirtyCompressors) {
    std::vector<TestCompressor> compressors;
    for (int n = 0; n < 35; ++n) {
        if (n == 10) compressors.push_back({kXvid, "Xvid"});
        compressors.push_back({Handler(n), "Codec " + std::to_string(n)});
    }
    TestCatalogue catalogue(compressors);
    Strings accepted = BuildCompressorList(catalogue);
    ASSERT_EQ(accepted.size(), 30u);
    EXPECT_EQ(accepted.front(), "Codec 0");
    EXPECT_EQ(accepted.back(), "Codec 29");
    EXPECT_EQ(CompressorList->count, kCompressorListCapacity);
    // The 31st usable one ends the enumeration: 30 + xvid + the one that found the table full.
    EXPECT_EQ(catalogue.infoCalls, 32);
    EXPECT_EQ(catalogue.opened.size(), 30u);
}

TEST_F(CompressorListTest, AFullTableStillSkipsXvidToTheEnd) {
    std::vector<TestCompressor> compressors;
    for (int n = 0; n < 30; ++n) compressors.push_back({Handler(n), "Codec " + std::to_string(n)});
    compressors.push_back({kXvid, "Xvid"});
    TestCatalogue catalogue(compressors);
    EXPECT_EQ(BuildCompressorList(catalogue).size(), 30u);
    EXPECT_EQ(catalogue.infoCalls, 32);   // 30, xvid, and the end
}

TEST_F(CompressorListTest, AsksForThirtyTwoBitFramesOfTheStoredSize) {
    TestCatalogue defaults({{Handler(0), "Codec Zero"}});
    BuildCompressorList(defaults);
    ASSERT_EQ(defaults.queries.size(), 1u);
    EXPECT_EQ(defaults.queries[0].biWidth, 320);
    EXPECT_EQ(defaults.queries[0].biHeight, 240);

    CRegSettings settings;
    settings.WriteNumber(kSectionAVSettings, "ResolutionWidth", 1280);
    settings.WriteNumber(kSectionAVSettings, "ResolutionHeight", 720);
    TestCatalogue stored({{Handler(0), "Codec Zero"}});
    BuildCompressorList(stored);
    ASSERT_EQ(stored.queries.size(), 1u);
    const avi::BITMAPINFOHEADER& q = stored.queries[0];
    EXPECT_EQ(q.biSize, 40u);
    EXPECT_EQ(q.biWidth, 1280);
    EXPECT_EQ(q.biHeight, 720);
    EXPECT_EQ(q.biPlanes, 1);
    EXPECT_EQ(q.biBitCount, 32);
    EXPECT_EQ(q.biCompression, avi::BI_RGB);
    EXPECT_EQ(q.biSizeImage, 1280u * 720u * 4u);
    EXPECT_EQ(q.biXPelsPerMeter, 0);
    EXPECT_EQ(q.biYPelsPerMeter, 0);
    EXPECT_EQ(q.biClrUsed, 0u);
    EXPECT_EQ(q.biClrImportant, 0u);
}

TEST_F(CompressorListTest, EveryBuildStartsAFreshTable) {
    BuildCompressorList(TestCatalogue({{Handler(0), "First build A"}, {Handler(1), "First build B"}}));
    EXPECT_EQ(CompressorList->count, 2);
    BuildCompressorList(TestCatalogue({{Handler(2), "Second build"}}));
    EXPECT_EQ(TableDescriptions(), (Strings{"Second build"}));
    EXPECT_EQ(CompressorList->records[1].fccHandler, 0u);
    ReleaseCompressorList();
    EXPECT_EQ(CompressorList, nullptr);
    EXPECT_EQ(BuildCompressorList(TestCatalogue({})), Strings{});
    ASSERT_NE(CompressorList, nullptr);
    EXPECT_EQ(CompressorList->count, 0);
}

// The compressors of this machine: all of the catalogue but xvid at the default size, the
// default compressor first; a size H.263+ cannot do leaves it out.
TEST_F(CompressorListTest, ListsTheCompressorsOfThisMachine) {
    Strings catalogue;
    codec::ICINFO info;
    for (std::uint32_t i = 0; codec::SystemCompressors().Info(codec::ICTYPE_VIDEO, i, info); ++i) {
        if (info.fccHandler == kXvid) continue;
        auto compressor = codec::SystemCompressors().Open(info.fccType, info.fccHandler, codec::ICMODE_QUERY);
        ASSERT_NE(compressor, nullptr);
        compressor->GetInfo(info);
        catalogue.emplace_back(info.szDescription);
    }
    Strings listed = BuildCompressorList();
    EXPECT_EQ(listed, catalogue);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(CompressorList->records[0].fccHandler, codec::DefaultCompressorHandler());
    for (int i = 0; i < CompressorList->count; ++i) EXPECT_NE(CompressorList->records[i].fccHandler, kXvid);

    CRegSettings settings;
    settings.WriteNumber(kSectionAVSettings, "ResolutionWidth", 2560);
    settings.WriteNumber(kSectionAVSettings, "ResolutionHeight", 1440);
    Strings large = BuildCompressorList();
    EXPECT_EQ(std::count(large.begin(), large.end(), "H.263+ Video (H263)"), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "H.263+ Video (H263)"), 1);
    EXPECT_EQ(large.size() + 1, listed.size());
}

TEST(DescriptionMatch, IgnoresLetterCase) {
    EXPECT_TRUE(DescriptionEquals("Motion JPEG (MJPG)", "motion jpeg (mjpg)"));
    EXPECT_FALSE(DescriptionEquals("Motion JPEG", "Motion JPEG (MJPG)"));
    EXPECT_TRUE(DescriptionBeginsWith("Motion JPEG (MJPG)", "MOTION"));
    EXPECT_TRUE(DescriptionBeginsWith("Motion", ""));
    EXPECT_FALSE(DescriptionBeginsWith("Motion", "Motion JPEG"));
}

}   // namespace
