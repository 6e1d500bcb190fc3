#include "platform/codec/VideoEncoder.h"

#include "platform/debug/DebugOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>
#include <sched.h>
#include <thread>

namespace platform::codec {

namespace {

using avi::HRESULT;

// Two threads up to 1080p, where that keeps up with the frame rate; a larger frame one thread
// per half a 1080p frame, up to the processors this process may run on (four for 3840x2160 on
// four cores).
int EncoderThreads(int width, int height) {
    constexpr std::int64_t kFullHd = 1920 * 1080;
    const std::int64_t pixels = std::int64_t(width) * height;
    if (pixels <= kFullHd) return 2;
    int processors = int(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) processors = CPU_COUNT(&set);
    const int wanted = int((pixels + kFullHd / 2 - 1) / (kFullHd / 2));
    return std::clamp(wanted, 2, std::max(2, processors));
}

thread_local bool t_libavQuiet = false;

// libav's own warnings go to the debug output; its chatter (x264's banner and the like) does not.
void LibavLog(void* avcl, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING || t_libavQuiet) return;
    char line[512];
    int printPrefix = 1;
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &printPrefix);
    platform::OutputDebugStringF("libav: %s", line);
}

void InstallLibavLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(LibavLog); });
}

HRESULT FromAverror(int error) { return error == AVERROR(ENOMEM) ? avi::AVIERR_MEMORY : avi::AVIERR_UNSUPPORTED; }

std::vector<std::uint8_t> MakeStreamFormat(int width, int height, int bitCount, std::uint32_t compression,
                                           const std::uint8_t* extra, std::size_t extraSize) {
    avi::BITMAPINFOHEADER header;
    header.biSize = std::uint32_t(sizeof header + extraSize);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = std::uint16_t(bitCount);
    header.biCompression = compression;
    header.biSizeImage =
        std::uint32_t((std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(bitCount) + 7) / 8);
    std::vector<std::uint8_t> format(sizeof header + extraSize);
    std::memcpy(format.data(), &header, sizeof header);
    if (extraSize) std::memcpy(format.data() + sizeof header, extra, extraSize);
    return format;
}

// Stores the pictures as they come: bottom-up BGRA, the BI_RGB layout.
class UncompressedEncoder final : public VideoEncoder {
public:
    UncompressedEncoder(const EncoderEntry& entry, const EncoderSettings& settings) : VideoEncoder(entry, settings) {
        m_format = MakeStreamFormat(settings.width, settings.height, 32, avi::BI_RGB, nullptr, 0);
    }
    HRESULT Encode(AVFrame* picture, std::int64_t, bool, EncodedFrame& frame) override {
        if (picture->linesize[0] != m_settings.width * 4) return avi::AVIERR_BADFORMAT;
        frame.data = picture->data[0];
        frame.size = std::size_t(m_settings.width) * std::size_t(m_settings.height) * 4;
        frame.keyFrame = true;
        return 0;
    }
};

class LibavEncoder final : public VideoEncoder {
public:
    LibavEncoder(const EncoderEntry& entry, const EncoderSettings& settings) : VideoEncoder(entry, settings) {}
    ~LibavEncoder() override {
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }

    HRESULT Open() {
        const AVCodec* codec = avcodec_find_encoder_by_name(m_entry.encoder);
        if (!codec) return avi::AVIERR_NOCOMPRESSOR;
        m_context = avcodec_alloc_context3(codec);
        m_packet = av_packet_alloc();
        if (!m_context || !m_packet) return avi::AVIERR_MEMORY;

        AVCodecContext* c = m_context;
        c->width = m_settings.width;
        c->height = m_settings.height;
        c->pix_fmt = AVPixelFormat(m_entry.pixelFormat);
        c->time_base = AVRational{m_settings.timeBaseNum, m_settings.timeBaseDen};
        c->framerate = AVRational{m_settings.timeBaseDen, m_settings.timeBaseNum};
        c->max_b_frames = 0;   // a frame in, its frame out
        if (m_settings.keyFrameEvery > 0)
            c->gop_size = int(std::min<std::uint32_t>(m_settings.keyFrameEvery, 1u << 16));
        if (c->pix_fmt == AV_PIX_FMT_YUV420P || c->pix_fmt == AV_PIX_FMT_YUVJ420P) {
            c->colorspace = AVCOL_SPC_SMPTE170M;   // what libyuv's BT.601 conversion makes
            c->color_range = c->pix_fmt == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        }
        // Two threads where the encoder can use them without holding frames back: slice threads,
        // or the library's own threads set up for no delay below (more for frames above 1080p,
        // see EncoderThreads). Frame threads would delay the output, so encoders that only have
        // those run on one thread.
        if (codec->capabilities & AV_CODEC_CAP_SLICE_THREADS) {
            c->thread_count = EncoderThreads(m_settings.width, m_settings.height);
            c->thread_type = FF_THREAD_SLICE;
        } else if (codec->capabilities & AV_CODEC_CAP_OTHER_THREADS) {
            c->thread_count = EncoderThreads(m_settings.width, m_settings.height);
        } else {
            c->thread_count = 1;
        }

        switch (m_entry.quality) {
        case QualityScale::kQscale:
            m_lambda = QualityToQscale(m_settings.quality) * FF_QP2LAMBDA;
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = m_lambda;
            c->qmin = 1;
            c->qmax = 31;
            break;
        case QualityScale::kCrf:
            av_opt_set(c->priv_data, "preset", "ultrafast", 0);
            av_opt_set(c->priv_data, "tune", "zerolatency", 0);
            av_opt_set_double(c->priv_data, "crf", QualityToCrf(m_settings.quality), 0);
            break;
        case QualityScale::kVpxQuantizer: {
            av_opt_set(c->priv_data, "deadline", "realtime", 0);
            av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
            av_opt_set_int(c->priv_data, "lag-in-frames", 0, 0);
            // A fixed quantiser; the bit rate is only there because the encoder needs one, set
            // high enough never to bind.
            c->qmin = c->qmax = QualityToVpxQuantizer(m_settings.quality);
            double fps = double(m_settings.timeBaseDen) / double(m_settings.timeBaseNum);
            c->bit_rate = std::int64_t(double(m_settings.width) * m_settings.height * fps * 8.0);
            break;
        }
        case QualityScale::kNone: break;
        }
        if (std::strcmp(m_entry.encoder, "ffv1") == 0) {
            c->level = 3;   // slices, so that slice threads have work
            c->slices = 4;
        }
        // The deflate coders default to their slowest level: seconds per 1080p frame.
        if (std::strcmp(m_entry.encoder, "zmbv") == 0 || std::strcmp(m_entry.encoder, "zlib") == 0)
            c->compression_level = 1;
        // ZMBV takes its key frame interval from keyint_min.
        if (std::strcmp(m_entry.encoder, "zmbv") == 0) c->keyint_min = c->gop_size;

        int error = avcodec_open2(c, codec, nullptr);
        if (error < 0) return FromAverror(error);

        std::uint32_t compression = c->codec_tag ? c->codec_tag : m_entry.fourcc;
        int bitCount = c->bits_per_coded_sample ? c->bits_per_coded_sample : 24;
        m_format = MakeStreamFormat(c->width, c->height, bitCount, compression, c->extradata,
                                    c->extradata && c->extradata_size > 0 ? std::size_t(c->extradata_size) : 0);
        return 0;
    }

    HRESULT Encode(AVFrame* picture, std::int64_t pts, bool forceKeyFrame, EncodedFrame& frame) override {
        picture->pts = pts;
        picture->pict_type = forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        picture->quality = m_lambda;   // the fixed qscale is taken from each frame
        av_packet_unref(m_packet);
        int error = avcodec_send_frame(m_context, picture);
        if (error < 0) return FromAverror(error);
        error = avcodec_receive_packet(m_context, m_packet);
        if (error == AVERROR(EAGAIN)) return avi::AVIERR_INTERNAL;   // the encoder held the frame back
        if (error < 0) return FromAverror(error);
        frame.data = m_packet->data;
        frame.size = std::size_t(m_packet->size);
        frame.keyFrame = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
        return 0;
    }

private:
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    int m_lambda = 0;
};

}   // namespace

HRESULT VideoEncoder::Open(const EncoderEntry& entry, const EncoderSettings& settings,
                           std::unique_ptr<VideoEncoder>& encoder) {
    encoder.reset();
    InstallLibavLog();
    if (settings.width <= 0 || settings.height <= 0 || settings.timeBaseNum <= 0 || settings.timeBaseDen <= 0)
        return avi::AVIERR_BADPARAM;
    try {
        if (entry.uncompressed) {
            encoder = std::make_unique<UncompressedEncoder>(entry, settings);
            return 0;
        }
        auto libav = std::make_unique<LibavEncoder>(entry, settings);
        HRESULT hr = libav->Open();
        if (hr != 0) return hr;
        encoder = std::move(libav);
        return 0;
    } catch (const std::bad_alloc&) {
        return avi::AVIERR_MEMORY;
    }
}

QuietLibav::QuietLibav() : m_previous(t_libavQuiet) {
    InstallLibavLog();
    t_libavQuiet = true;
}

QuietLibav::~QuietLibav() { t_libavQuiet = m_previous; }

}   // namespace platform::codec
