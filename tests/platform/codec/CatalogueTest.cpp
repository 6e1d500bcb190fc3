// The system compressors: what the catalogue lists and what its compressors answer.

#include "platform/codec/EncoderQuality.h"
#include "platform/codec/InstalledCompressors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

namespace avi = platform::avi;
namespace codec = platform::codec;

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<codec::ICINFO> FullInfos() {
    std::vector<codec::ICINFO> infos;
    codec::ICINFO info;
    for (std::uint32_t i = 0; codec::SystemCompressors().Info(codec::ICTYPE_VIDEO, i, info); ++i) {
        auto compressor = codec::SystemCompressors().Open(info.fccType, info.fccHandler, codec::ICMODE_QUERY);
        EXPECT_NE(compressor, nullptr) << avi::FourCCToString(info.fccHandler);
        if (!compressor) continue;
        compressor->GetInfo(info);
        infos.push_back(info);
    }
    return infos;
}

avi::BITMAPINFOHEADER Rgb32(int width, int height) {
    avi::BITMAPINFOHEADER format;
    format.biWidth = width;
    format.biHeight = height;
    format.biBitCount = 32;
    format.biSizeImage = std::uint32_t(width * height * 4);
    return format;
}

TEST(Catalogue, ListsVideoCompressorsWithTheirTexts) {
    auto infos = FullInfos();
    ASSERT_GE(infos.size(), 10u);
    for (const codec::ICINFO& info : infos) {
        SCOPED_TRACE(info.szDescription);
        EXPECT_EQ(info.dwSize, sizeof(codec::ICINFO));
        EXPECT_EQ(info.fccType, codec::ICTYPE_VIDEO);
        EXPECT_NE(info.fccHandler, 0u);
        EXPECT_EQ(info.dwVersionICM, codec::ICVERSION);
        EXPECT_GT(std::strlen(info.szName), 0u);
        EXPECT_LT(strnlen(info.szName, sizeof info.szName), sizeof info.szName);
        EXPECT_GT(std::strlen(info.szDescription), 0u);
        EXPECT_LT(strnlen(info.szDescription, sizeof info.szDescription), sizeof info.szDescription);
        EXPECT_EQ(std::string(info.szDriver).rfind("libavcodec ", 0), 0u);
        // The default of the settings names a compressor that does not exist here.
        EXPECT_NE(Lower(info.szDescription), Lower("Microsoft MPEG-4 Video Codec V1"));
    }
    // No description is the beginning of another: the compressor list keeps every one.
    for (const auto& a : infos)
        for (const auto& b : infos)
            if (&a != &b) {
                EXPECT_NE(Lower(b.szDescription).rfind(Lower(a.szDescription), 0), 0u) << a.szDescription;
            }
}

TEST(Catalogue, EnumerationEndsAndOnlyKnowsVideo) {
    codec::ICINFO info;
    EXPECT_FALSE(codec::SystemCompressors().Info(codec::ICTYPE_VIDEO, 1000, info));
    EXPECT_FALSE(codec::SystemCompressors().Info(avi::MakeFourCC('a', 'u', 'd', 'c'), 0, info));
    EXPECT_EQ(
        codec::SystemCompressors().Open(codec::ICTYPE_VIDEO, avi::MakeFourCC('n', 'o', 'n', 'e'), codec::ICMODE_QUERY),
        nullptr);
    EXPECT_EQ(codec::SystemCompressors().Open(avi::MakeFourCC('a', 'u', 'd', 'c'), codec::DefaultCompressorHandler(),
                                              codec::ICMODE_QUERY),
              nullptr);
}

TEST(Catalogue, TheDefaultCompressorComesFirst) {
    codec::ICINFO first;
    ASSERT_TRUE(codec::SystemCompressors().Info(codec::ICTYPE_VIDEO, 0, first));
    EXPECT_EQ(first.fccHandler, codec::DefaultCompressorHandler());
    EXPECT_EQ(first.fccHandler, avi::MakeFourCC('f', 'm', 'p', '4'));
}

// With libxvid in this libavcodec, the catalogue holds a real "xvid" handler (the compressor
// list has to leave it out).
TEST(Catalogue, HoldsXvidWhenTheEncoderExists) {
    if (!avcodec_find_encoder_by_name("libxvid")) GTEST_SKIP() << "no libxvid in this libavcodec";
    auto infos = FullInfos();
    EXPECT_TRUE(std::any_of(infos.begin(), infos.end(), [](const codec::ICINFO& i) {
        return i.fccHandler == avi::MakeFourCC('x', 'v', 'i', 'd');
    }));
}

TEST(Catalogue, CompressQueryReallyTries) {
    const auto& catalogue = codec::SystemCompressors();
    for (const codec::ICINFO& info : FullInfos()) {
        auto compressor = catalogue.Open(info.fccType, info.fccHandler, codec::ICMODE_QUERY);
        ASSERT_NE(compressor, nullptr);
        SCOPED_TRACE(info.szDescription);
        EXPECT_TRUE(compressor->CompressQuery(Rgb32(320, 240), nullptr));
        EXPECT_TRUE(compressor->CompressQuery(Rgb32(320, -240), nullptr));   // top-down rows
        avi::BITMAPINFOHEADER rgb24 = Rgb32(320, 240);
        rgb24.biBitCount = 24;
        EXPECT_FALSE(compressor->CompressQuery(rgb24, nullptr));
        avi::BITMAPINFOHEADER compressed = Rgb32(320, 240);
        compressed.biCompression = avi::MakeFourCC('M', 'J', 'P', 'G');
        EXPECT_FALSE(compressor->CompressQuery(compressed, nullptr));
        EXPECT_FALSE(compressor->CompressQuery(Rgb32(0, 240), nullptr));
    }
    // Sizes: H.263+ stops at 2048x1152, MPEG-4 does not.
    auto h263 = catalogue.Open(codec::ICTYPE_VIDEO, avi::MakeFourCC('h', '2', '6', '3'), codec::ICMODE_QUERY);
    auto mpeg4 = catalogue.Open(codec::ICTYPE_VIDEO, avi::MakeFourCC('f', 'm', 'p', '4'), codec::ICMODE_COMPRESS);
    ASSERT_NE(h263, nullptr);
    ASSERT_NE(mpeg4, nullptr);
    EXPECT_TRUE(h263->CompressQuery(Rgb32(1920, 1080), nullptr));
    EXPECT_FALSE(h263->CompressQuery(Rgb32(2560, 1440), nullptr));
    EXPECT_TRUE(mpeg4->CompressQuery(Rgb32(2560, 1440), nullptr));
    // An output format given: it has to be the compressor's own.
    avi::BITMAPINFOHEADER out = Rgb32(320, 240);
    out.biCompression = avi::MakeFourCC('F', 'M', 'P', '4');
    EXPECT_TRUE(mpeg4->CompressQuery(Rgb32(320, 240), &out));
    out.biCompression = avi::MakeFourCC('H', '2', '6', '4');
    EXPECT_FALSE(mpeg4->CompressQuery(Rgb32(320, 240), &out));
}

TEST(EncoderQuality, MapsOntoEachScale) {
    struct Case {
        std::uint32_t quality;
        int qscale;
        double crf;
        int vpx;
    } cases[] = {
        {10000, 1, 0.0, 0},          {9000, 1, 5.1, 6},   {8000, 2, 10.2, 13},
        {7000, 3, 15.3, 19},         {5000, 6, 25.5, 32}, {3000, 11, 35.7, 44},
        {1000, 22, 45.9, 57},        {0, 31, 51.0, 63},   {20000, 1, 0.0, 0},   // above the scale: the best
        {0xFFFFFFFFu, 2, 12.75, 16},                                            // the default quality (7500)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        EXPECT_EQ(codec::QualityToQscale(c.quality), c.qscale);
        EXPECT_NEAR(codec::QualityToCrf(c.quality), c.crf, 1e-9);
        EXPECT_EQ(codec::QualityToVpxQuantizer(c.quality), c.vpx);
    }
    EXPECT_EQ(codec::EffectiveQuality(0xFFFFFF9Cu), codec::kDefaultQuality);   // a negative percent * 100
}

}   // namespace
