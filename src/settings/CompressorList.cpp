#include "settings/CompressorList.h"

#include "settings/RegSettings.h"

#include <cctype>
#include <cstring>

using platform::codec::CompressorCatalogue;
using platform::codec::ICINFO;
using platform::codec::ICMODE_QUERY;
using platform::codec::ICTYPE_VIDEO;

std::unique_ptr<CompressorTable> CompressorList;

namespace {

constexpr std::uint32_t kSkippedHandler = platform::avi::MakeFourCC('x', 'v', 'i', 'd');

std::string_view DescriptionOf(const ICINFO& info) {
    return std::string_view(info.szDescription, strnlen(info.szDescription, sizeof info.szDescription));
}

// The format every candidate is asked to compress: 32-bit frames of the stored output size.
platform::avi::BITMAPINFOHEADER QueryFormat() {
    CRegSettings settings;
    platform::avi::BITMAPINFOHEADER format;
    format.biWidth = settings.Read(key::ResolutionWidth);
    format.biHeight = settings.Read(key::ResolutionHeight);
    format.biPlanes = 1;
    format.biBitCount = 32;
    format.biCompression = platform::avi::BI_RGB;
    format.biSizeImage =
        std::uint32_t(std::uint64_t(std::uint32_t(format.biWidth)) * std::uint64_t(std::uint32_t(format.biHeight)) * 4);
    return format;
}

}   // namespace

bool DescriptionEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && DescriptionBeginsWith(a, b);
}

bool DescriptionBeginsWith(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::vector<std::string> BuildCompressorList() { return BuildCompressorList(platform::codec::SystemCompressors()); }

std::vector<std::string> BuildCompressorList(const CompressorCatalogue& catalogue) {
    const platform::avi::BITMAPINFOHEADER query = QueryFormat();
    CompressorList.reset();
    CompressorList = std::make_unique<CompressorTable>();
    CompressorTable& table = *CompressorList;

    std::vector<std::string> accepted;
    for (std::uint32_t i = 0;; ++i) {
        // Each candidate goes into the record at the current count; with the table full it is
        // only looked at (to skip "xvid"), never written past the last record.
        ICINFO candidate;
        if (!catalogue.Info(ICTYPE_VIDEO, i, candidate)) break;
        if (candidate.fccHandler == kSkippedHandler) continue;
        if (table.count == kCompressorListCapacity) break;
        ICINFO& record = table.records[table.count];
        record = candidate;

        auto compressor = catalogue.Open(record.fccType, record.fccHandler, ICMODE_QUERY);
        if (!compressor) continue;
        if (compressor->CompressQuery(query, nullptr)) {
            compressor->GetInfo(record);
            const std::string_view description = DescriptionOf(record);
            bool known = false;
            for (int n = 0; n < table.count && !known; ++n)
                known = DescriptionBeginsWith(DescriptionOf(table.records[n]), description);
            if (!known) {
                accepted.emplace_back(description);
                ++table.count;
            }
        }
        compressor.reset();   // closes it
    }
    return accepted;
}

void ReleaseCompressorList() { CompressorList.reset(); }
