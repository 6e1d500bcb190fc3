#include "platform/codec/InstalledCompressors.h"

#include "platform/codec/EncoderCatalogue.h"
#include "platform/codec/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <cstdlib>

namespace platform::codec {

namespace {

void BasicInfo(const EncoderEntry& entry, ICINFO& info) {
    info = ICINFO{};
    info.fccType = ICTYPE_VIDEO;
    info.fccHandler = entry.handler;
    info.dwFlags = entry.flags;
    info.dwVersion = avcodec_version();
    info.dwVersionICM = ICVERSION;
    std::snprintf(info.szDriver, sizeof info.szDriver, "libavcodec %s", entry.encoder);
}

class SystemCompressor final : public OpenCompressor {
public:
    explicit SystemCompressor(const EncoderEntry& entry) : m_entry(entry) {}

    bool CompressQuery(const avi::BITMAPINFOHEADER& input, const avi::BITMAPINFOHEADER* output) override {
        if (input.biSize < sizeof(avi::BITMAPINFOHEADER) || input.biPlanes != 1 || input.biBitCount != 32 ||
            input.biCompression != avi::BI_RGB || input.biWidth <= 0 || input.biHeight == 0)
            return false;
        EncoderSettings settings;
        settings.width = input.biWidth;
        settings.height = std::abs(input.biHeight);
        settings.keyFrameEvery = 1;
        std::unique_ptr<VideoEncoder> encoder;
        {
            QuietLibav quiet;   // a refusal is an answer here, not a fault
            if (VideoEncoder::Open(m_entry, settings, encoder) != 0) return false;
        }
        if (!output) return true;
        const auto& format = *reinterpret_cast<const avi::BITMAPINFOHEADER*>(encoder->StreamFormat().data());
        return output->biCompression == format.biCompression && output->biWidth == format.biWidth &&
               std::abs(output->biHeight) == format.biHeight;
    }

    void GetInfo(ICINFO& info) override {
        BasicInfo(m_entry, info);
        std::snprintf(info.szName, sizeof info.szName, "%s", m_entry.shortName);
        std::snprintf(info.szDescription, sizeof info.szDescription, "%s", m_entry.description);
    }

private:
    const EncoderEntry& m_entry;
};

class SystemCatalogue final : public CompressorCatalogue {
public:
    bool Info(std::uint32_t fccType, std::uint32_t index, ICINFO& info) const override {
        const auto& available = AvailableEncoders();
        if (fccType != ICTYPE_VIDEO || index >= available.size()) return false;
        BasicInfo(*available[index], info);
        return true;
    }

    std::unique_ptr<OpenCompressor> Open(std::uint32_t fccType, std::uint32_t fccHandler,
                                         std::uint32_t mode) const override {
        if (fccType != ICTYPE_VIDEO || (mode != ICMODE_QUERY && mode != ICMODE_COMPRESS)) return nullptr;
        const EncoderEntry* entry = FindEncoder(fccHandler);
        if (!entry) return nullptr;
        return std::make_unique<SystemCompressor>(*entry);
    }
};

}   // namespace

const CompressorCatalogue& SystemCompressors() {
    static const SystemCatalogue catalogue;
    return catalogue;
}

std::uint32_t DefaultCompressorHandler() {
    const EncoderEntry* entry = FindEncoder(0);
    return entry ? entry->handler : 0;
}

}   // namespace platform::codec
