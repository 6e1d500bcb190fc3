#include "platform/codec/CompressedStream.h"

#include "platform/codec/EncoderCatalogue.h"
#include "platform/codec/FrameConverter.h"
#include "platform/codec/FrameRepeat.h"
#include "platform/codec/VideoEncoder.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <new>

namespace platform::codec {

using avi::HRESULT;

class CompressedStream final : public avi::Stream {
public:
    CompressedStream(std::shared_ptr<avi::Stream> raw, const EncoderEntry& entry, const EncoderSettings& settings)
        : m_raw(std::move(raw)), m_entry(entry), m_settings(settings) {}
    ~CompressedStream() override {
        WriteLastFrame();
        FreePictures();
    }

    // Encoder, converter and the two pictures for frames of this size; the raw stream's format.
    // On failure the stream has no encoder.
    HRESULT Prepare(int width, int height) {
        HRESULT hr = PrepareParts(width, height);
        if (hr != 0) {
            FreePictures();
            m_converter.reset();
            m_encoder.reset();
        }
        return hr;
    }

    avi::AVISTREAMINFO Info() const override { return m_raw->Info(); }
    std::int32_t Start() const override { return m_raw->Start(); }
    std::int32_t Length() const override { return m_raw->Length(); }

    HRESULT ReadFormat(std::int32_t position, std::vector<std::uint8_t>& format) const override {
        return m_raw->ReadFormat(position, format);
    }

    // Takes the uncompressed format: 32-bit BI_RGB, rows bottom-up (positive height) or top-down.
    // Setting the same format again is cheap; the size cannot change once frames are written.
    HRESULT SetFormat(std::int32_t, const void* format, std::size_t size) override {
        if (!format || size < sizeof(avi::BITMAPINFOHEADER)) return avi::AVIERR_BADFORMAT;
        const auto& input = *static_cast<const avi::BITMAPINFOHEADER*>(format);
        if (input.biPlanes != 1 || input.biBitCount != 32 || input.biCompression != avi::BI_RGB || input.biWidth <= 0 ||
            input.biHeight == 0)
            return avi::AVIERR_BADFORMAT;
        const int width = input.biWidth;
        const int height = std::abs(input.biHeight);
        const bool sizeMatches =
            m_encoder && m_encoder->Settings().width == width && m_encoder->Settings().height == height;
        if (!sizeMatches) {
            if (m_written) return avi::AVIERR_UNSUPPORTED;
            HRESULT hr = Prepare(width, height);
            if (hr != 0) {
                m_haveInput = false;
                return hr;
            }
        }
        m_inputBottomUp = input.biHeight > 0;
        m_haveInput = true;
        return 0;
    }

    HRESULT Read(std::int32_t, std::int32_t, std::vector<std::uint8_t>&, std::int32_t*, std::uint32_t*) override {
        return avi::AVIERR_UNSUPPORTED;   // a compressing stream is written, not read
    }

    // One uncompressed frame at `start`.
    HRESULT Write(std::int32_t start, std::int32_t samples, const void* buffer, std::size_t size, std::uint32_t flags,
                  std::int32_t* samplesWritten, std::int32_t* bytesWritten) override {
        if (samplesWritten) *samplesWritten = 0;
        if (bytesWritten) *bytesWritten = 0;
        if (!m_haveInput) return avi::AVIERR_BADFORMAT;
        const int width = m_encoder->Settings().width;
        const int height = m_encoder->Settings().height;
        const std::size_t frameBytes = std::size_t(width) * std::size_t(height) * 4;
        if (samples != 1 || start < 0 || !buffer) return avi::AVIERR_BADPARAM;
        if (size < frameBytes) return avi::AVIERR_BADSIZE;
        // An encoded frame cannot go before one already written.
        if (start < m_nextPosition) return avi::AVIERR_BADPARAM;

        AVFrame* picture = m_pictures[m_current];
        bool repeat = m_havePrevious && (flags & kWriteUnchanged);
        if (!repeat) {
            if (av_frame_make_writable(picture) < 0) return avi::AVIERR_MEMORY;
            m_converter->Convert(static_cast<const std::uint8_t*>(buffer), std::ptrdiff_t(width) * 4, m_inputBottomUp,
                                 picture);
            repeat = m_havePrevious && SamePicture(picture, m_pictures[m_current ^ 1], picture->format, width, height);
        }

        std::int32_t written = 0;
        if (repeat) {
            // A repeat is an empty chunk, which the raw stream writes by itself for the positions
            // the next stored frame skips. A recording that is cut off (the program killed) ends
            // at its last stored frame, so a still picture is stored again at least once a second.
            if (start - m_lastStored >= m_positionsPerSecond) {
                HRESULT hr = StoreStillAgain(start);
                if (hr != 0) return hr;
                m_lastRepeat = -1;
            } else {
                m_lastRepeat = start;
            }
        } else {
            HRESULT hr;
            EncodedFrame frame;
            hr = m_encoder->Encode(picture, start, m_forceKeyFrame, frame);
            if (hr == 0)
                hr = m_raw->Write(start, 1, frame.data, frame.size, frame.keyFrame ? avi::AVIIF_KEYFRAME : 0, nullptr,
                                  nullptr);
            if (hr != 0) {
                // The encoder has moved on without this frame reaching the file: start afresh
                // with a key frame, and compare the next frame with nothing.
                m_forceKeyFrame = true;
                m_havePrevious = false;
                return hr;
            }
            written = std::int32_t(frame.size);
            // Kept for storing the still picture again; a frame that needs the ones before it
            // cannot stand alone, and is encoded afresh instead.
            if (frame.keyFrame) m_lastPacket.assign(frame.data, frame.data + frame.size);
            else m_lastPacket.clear();
            m_lastStored = start;
            m_lastRepeat = -1;
            m_forceKeyFrame = false;
            m_havePrevious = true;
            m_current ^= 1;
        }
        m_written = true;
        m_nextPosition = start + 1;
        if (samplesWritten) *samplesWritten = 1;
        if (bytesWritten) *bytesWritten = written;
        return 0;
    }

private:
    HRESULT PrepareParts(int width, int height) {
        FreePictures();
        m_converter.reset();
        m_encoder.reset();
        EncoderSettings settings = m_settings;
        settings.width = width;
        settings.height = height;
        HRESULT hr = VideoEncoder::Open(m_entry, settings, m_encoder);
        if (hr != 0) return hr;
        m_converter =
            std::make_unique<FrameConverter>(m_encoder->PixelFormat(), width, height, m_encoder->BottomUpPictures());
        if (!m_converter->IsValid()) return avi::AVIERR_UNSUPPORTED;
        for (AVFrame*& picture : m_pictures) {
            picture = av_frame_alloc();
            if (!picture) return avi::AVIERR_MEMORY;
            picture->format = m_encoder->PixelFormat();
            picture->width = width;
            picture->height = height;
            if (av_frame_get_buffer(picture, m_encoder->PictureAlignment()) < 0) return avi::AVIERR_MEMORY;
        }
        m_havePrevious = false;
        m_lastRepeat = -1;
        // The raw stream has its format from now on, so that even a recording without a frame
        // makes a complete file.
        const auto& streamFormat = m_encoder->StreamFormat();
        return m_raw->SetFormat(0, streamFormat.data(), streamFormat.size());
    }

    // The previous picture once more at position: the stored key frame as it is, or the picture
    // encoded again as a key frame.
    HRESULT StoreStillAgain(std::int32_t position) {
        HRESULT hr;
        if (!m_lastPacket.empty()) {
            hr = m_raw->Write(position, 1, m_lastPacket.data(), m_lastPacket.size(), avi::AVIIF_KEYFRAME, nullptr,
                              nullptr);
        } else {
            EncodedFrame frame;
            hr = m_encoder->Encode(m_pictures[m_current ^ 1], position, true, frame);
            if (hr == 0)
                hr = m_raw->Write(position, 1, frame.data, frame.size, frame.keyFrame ? avi::AVIIF_KEYFRAME : 0,
                                  nullptr, nullptr);
            if (hr == 0 && frame.keyFrame) m_lastPacket.assign(frame.data, frame.data + frame.size);
        }
        if (hr == 0) m_lastStored = position;
        return hr;
    }

    // Repeats at the end of the recording are not followed by a frame: the last position gets
    // the last picture once more, so that readers that end a stream at its last frame (ffmpeg
    // does) keep the still end of a recording.
    void WriteLastFrame() {
        if (m_lastRepeat < 0 || !m_havePrevious || !m_encoder) return;
        EncodedFrame frame;
        if (m_encoder->Encode(m_pictures[m_current ^ 1], m_lastRepeat, m_forceKeyFrame, frame) == 0)
            m_raw->Write(m_lastRepeat, 1, frame.data, frame.size, frame.keyFrame ? avi::AVIIF_KEYFRAME : 0, nullptr,
                         nullptr);
        m_lastRepeat = -1;
    }

    void FreePictures() {
        for (AVFrame*& picture : m_pictures) av_frame_free(&picture);
    }

    std::shared_ptr<avi::Stream> m_raw;
    const EncoderEntry& m_entry;
    const EncoderSettings m_settings;
    std::unique_ptr<VideoEncoder> m_encoder;
    std::unique_ptr<FrameConverter> m_converter;
    AVFrame* m_pictures[2] = {};   // the current and the previous frame, alternating
    int m_current = 0;
    bool m_havePrevious = false;
    bool m_haveInput = false;
    bool m_inputBottomUp = true;
    bool m_written = false;
    bool m_forceKeyFrame = false;
    std::int32_t m_nextPosition = 0;
    std::int32_t m_lastRepeat = -1;   // last position of repeats not written yet, -1: none
    std::int32_t m_lastStored = 0;    // position of the last stored (non-empty) frame
    std::int32_t m_positionsPerSecond = 1;
    std::vector<std::uint8_t> m_lastPacket;   // the last stored frame, when it is a key frame

public:
    void SetPositionsPerSecond(std::int32_t positions) { m_positionsPerSecond = std::max(1, positions); }
};

HRESULT MakeCompressedStream(std::shared_ptr<avi::Stream> raw, const avi::AVICOMPRESSOPTIONS& options,
                             std::shared_ptr<avi::Stream>& compressed) {
    compressed.reset();
    if (!raw) return avi::AVIERR_BADPARAM;
    try {
        const avi::AVISTREAMINFO info = raw->Info();
        if (info.fccType != avi::streamtypeVIDEO) return avi::AVIERR_UNSUPPORTED;
        if (options.fccType != 0 && options.fccType != avi::streamtypeVIDEO) return avi::AVIERR_UNSUPPORTED;
        const EncoderEntry* entry = FindEncoder(options.fccHandler);
        if (!entry) return avi::AVIERR_NOCOMPRESSOR;
        if (info.dwScale == 0 || info.dwRate == 0) return avi::AVIERR_BADPARAM;

        EncoderSettings settings;
        settings.quality = options.dwQuality;
        settings.keyFrameEvery = (options.dwFlags & avi::AVICOMPRESSF_KEYFRAMES) ? options.dwKeyFrameEvery : 0;
        av_reduce(&settings.timeBaseNum, &settings.timeBaseDen, info.dwScale, info.dwRate, 1 << 30);

        auto stream = std::make_shared<CompressedStream>(std::move(raw), *entry, settings);
        stream->SetPositionsPerSecond(std::int32_t((std::uint64_t(info.dwRate) + info.dwScale - 1) / info.dwScale));
        // Open the compressor at the stream's frame size now, so that a size it refuses fails
        // here and not at every frame.
        const int width = info.rcFrame.Width();
        const int height = info.rcFrame.Height();
        if (width > 0 && height > 0) {
            HRESULT hr = stream->Prepare(width, height);
            if (hr != 0) return hr == avi::AVIERR_BADPARAM ? avi::AVIERR_UNSUPPORTED : hr;
        }
        compressed = std::move(stream);
        return 0;
    } catch (const std::bad_alloc&) {
        return avi::AVIERR_MEMORY;
    }
}

}   // namespace platform::codec
