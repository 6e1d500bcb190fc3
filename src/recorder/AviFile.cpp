#include "recorder/AviFile.h"

#include "recorder/EncodingQueue.h"

#include "common/RecordingState.h"
#include "platform/codec/CompressedStream.h"
#include "platform/debug/DebugOutput.h"
#include "settings/CompressorList.h"
#include "settings/RegSettings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

namespace avi = platform::avi;
using platform::OutputDebugString;
using platform::OutputDebugStringF;
using platform::com::E_FAIL;
using platform::com::E_INVALIDARG;
using platform::com::HRESULT;

namespace {

// Copies a frame into the frame buffer, which still holds the previous one, and tells whether
// anything changed. Reading both costs what writing would, so the comparison comes free, and
// an unchanged block is not written at all.
bool CopyFrameChanged(std::uint8_t* buffer, const std::uint8_t* frame, std::size_t bytes) {
    constexpr std::size_t kBlock = 4096;
    bool changed = false;
    for (std::size_t at = 0; at < bytes; at += kBlock) {
        const std::size_t n = std::min(kBlock, bytes - at);
        if (std::memcmp(buffer + at, frame + at, n) != 0) {
            std::memcpy(buffer + at, frame + at, n);
            changed = true;
        }
    }
    return changed;
}

}   // namespace

struct CAviFile::Impl {
    std::unique_ptr<std::uint8_t[]> frameBuffer;
    std::size_t frameBytes = 0;
    int width = 0;
    int height = 0;
    std::shared_ptr<avi::File> file;
    std::shared_ptr<avi::Stream> rawStream;
    std::shared_ptr<avi::Stream> compressedStream;
    avi::AVISTREAMINFO header;
    avi::AVICOMPRESSOPTIONS options;
    bool bufferWritten = false;   // the frame buffer holds the frame of the last successful write
    std::atomic<bool> writeFailed{false};
    bool queued = false;   // frames go through the queue (made by Initialise)
    std::unique_ptr<EncodingQueue> queue;
};

CAviFile::CAviFile() : m_impl(std::make_unique<Impl>()) {}

CAviFile::~CAviFile() { ReleaseMemory(); }

namespace {

// The handler code of the compressor the user chose, 0 when the list has none of that name.
std::uint32_t ChosenCompressorHandler() {
    CRegSettings settings;
    const std::string chosen = settings.Read(key::VideoCompression);
    if (!CompressorList) return 0;
    for (int i = 0; i < CompressorList->count; ++i) {
        const platform::codec::ICINFO& record = CompressorList->records[i];
        std::string_view description(record.szDescription, strnlen(record.szDescription, sizeof record.szDescription));
        if (DescriptionEquals(description, chosen)) {
            OutputDebugStringF("CAviFile::Initialise , *Found*, counter: %d, Desc: %s", i,
                               std::string(description).c_str());
            return record.fccHandler;
        }
    }
    return 0;
}

void ReportCompressedStreamError(HRESULT hr) {
    switch (hr) {
    case avi::AVIERR_NOCOMPRESSOR:
        OutputDebugString(
            "CAVIFile:Initialise : Unable to Create Compressed Stream \nA suitable compressor cannot be found.");
        break;
    case avi::AVIERR_MEMORY:
        OutputDebugString(
            "CAVIFile:Initialise : Unable to Create Compressed Stream \nThere is not enough memory to complete the operation.");
        break;
    case avi::AVIERR_UNSUPPORTED:
        OutputDebugString(
            "CAVIFile:Initialise : Unable to Create Compressed Stream \nCompression is not supported for this type of data.");
        break;
    default: break;
    }
}

}   // namespace

namespace {

constexpr std::size_t kQueueSlots = 3;   // the latest picture, the one being written, the next

bool QueueFor(CAviFile::Encoding encoding, int width, int height) {
    if (encoding != CAviFile::Encoding::Automatic) return encoding == CAviFile::Encoding::Queued;
    return std::int64_t(width) * height > std::int64_t(1920) * 1080;
}

}   // namespace

HRESULT CAviFile::Initialise(const std::string& path, int width, int height, Encoding encoding) {
    ReleaseResources();   // one writer, one recording: a second Initialise starts afresh
    Impl& m = *m_impl;
    m.writeFailed.store(false);
    const std::uint32_t handler = ChosenCompressorHandler();

    bool ok = false;
    do {
        // The frame buffer: one frame for the whole recording.
        if (width <= 0 || height <= 0 || std::uint64_t(width) * std::uint64_t(height) * 4 > 0x7FFFFFFFu) {
            OutputDebugString("CAVIFile:Initialise : Unable to Allocate Memory");
            break;
        }
        m.frameBytes = std::size_t(width) * std::size_t(height) * 4;
        m.queued = QueueFor(encoding, width, height);
        // A queued recording keeps its pictures in the queue's buffers.
        if (!m.queued) m.frameBuffer.reset(new (std::nothrow) std::uint8_t[m.frameBytes]());
        if (!m.queued && !m.frameBuffer) {
            OutputDebugString("CAVIFile:Initialise : Unable to Allocate Memory");
            break;
        }
        m.width = width;
        m.height = height;

        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        if (avi::File::Open(path, avi::File::Mode::Create, m.file) != 0 || !m.file) {
            OutputDebugString("CAVIFile:Initialise : Unable to Create the Movie File");
            break;
        }

        const std::uint32_t frameRate = std::uint32_t(g_recording.CurrentFrameRate.load(std::memory_order_relaxed));
        const std::uint32_t quality = std::uint32_t(g_recording.CurrentQuality.load(std::memory_order_relaxed)) * 100u;
        m.header = avi::AVISTREAMINFO{};
        m.header.fccType = avi::streamtypeVIDEO;
        m.header.fccHandler = handler;
        m.header.dwScale = frameRate;
        m.header.dwRate = frameRate * frameRate;
        m.header.dwSuggestedBufferSize = std::uint32_t(m.frameBytes);
        m.header.dwQuality = quality;
        m.header.rcFrame = platform::RECT{0, 0, width, height};
        m.header.szName = "Video Stream";
        if (m.file->CreateStream(m.header, m.rawStream) != 0 || !m.rawStream) {
            OutputDebugString("CAVIFile:Initialise : Unable to Create Stream");
            break;
        }

        m.options = avi::AVICOMPRESSOPTIONS{};
        m.options.fccType = avi::streamtypeVIDEO;
        m.options.fccHandler = handler;
        m.options.dwKeyFrameEvery = 1;
        m.options.dwQuality = quality;
        m.options.dwBytesPerSecond = 0;
        m.options.dwFlags = avi::AVICOMPRESSF_KEYFRAMES | avi::AVICOMPRESSF_VALID;
        HRESULT hr = platform::codec::MakeCompressedStream(m.rawStream, m.options, m.compressedStream);
        if (hr != 0 || !m.compressedStream) {
            ReportCompressedStreamError(hr);
            break;
        }
        // The queue and its bitmaps now, not at the first frame: the first pass must not wait.
        if (m.queued) {
            avi::BITMAPINFOHEADER format{};
            format.biSize = sizeof(avi::BITMAPINFOHEADER);
            format.biWidth = width;
            format.biHeight = height;   // rows bottom-up, as the capture's bitmaps have them
            format.biPlanes = 1;
            format.biBitCount = 32;
            format.biCompression = avi::BI_RGB;
            format.biSizeImage = std::uint32_t(m.frameBytes);
            if (!MakeQueue(format)) break;
        }
        ok = true;
    } while (false);

    if (ok) return 0;
    ReleaseMemory();
    OutputDebugString("CAVIFile:Initialise : Error Occured While Rendering the Movie");
    return E_FAIL;
}

HRESULT CAviFile::AppendNewFrame(const platform::DibSection& bitmap, std::uint32_t position, bool sameAsLast) {
    Impl& m = *m_impl;
    try {
        // The bitmap's own format, as uncompressed RGB.
        avi::BITMAPINFOHEADER header{};
        header.biPlanes = 0;
        if (bitmap.IsValid()) header = bitmap.Header();
        header.biSize = sizeof(avi::BITMAPINFOHEADER);
        header.biCompression = avi::BI_RGB;

        if (m.queued) return AppendQueued(bitmap, header, position, sameAsLast);

        if (m.compressedStream) {
            // A bitmap of another size than the recording's does not fit the stream.
            HRESULT hr = (bitmap.IsValid() && (header.biWidth != m.width || header.biHeight != m.height))
                             ? avi::AVIERR_BADFORMAT
                             : m.compressedStream->SetFormat(0, &header, sizeof header);
            if (hr != 0) {
                OutputDebugString("CAVIFile:AppendNewFrame : Unable to Set Format\n");
                return hr;
            }
        }

        if (!m.frameBuffer || !bitmap.IsValid() || header.biSizeImage == 0 || header.biSizeImage > m.frameBytes) {
            OutputDebugString("CAVIFile:AppendNewFrame : GetDIBits Failed\n");
            return E_INVALIDARG;
        }
        // The frame buffer already holds a picture known to be the same: no copy, no comparison.
        const bool unchanged =
            (sameAsLast && m.bufferWritten) ||
            (!CopyFrameChanged(m.frameBuffer.get(), bitmap.Bits(), header.biSizeImage) && m.bufferWritten);
        m.bufferWritten = false;

        if (!m.compressedStream) return 0;

        errno = 0;
        // An unchanged frame is a repeat of the last one written: the compressor need not look.
        HRESULT hr = m.compressedStream->Write(std::int32_t(position), 1, m.frameBuffer.get(), header.biSizeImage,
                                               unchanged ? platform::codec::kWriteUnchanged : 0, nullptr, nullptr);
        if (hr != 0) {
            OutputDebugStringF("Error in AviFile::AppendNewFrame.---AVIStreamWrite Failed, Error: %d\n", errno);
            // The file refuses every write after its first failed one.
            if (hr == avi::AVIERR_FILEWRITE) m.writeFailed.store(true);
            return E_FAIL;
        }
        m.bufferWritten = true;
        return 0;
    } catch (...) {
        // As ever for this writer: the frame is missing, the recording goes on.
        OutputDebugString("Caught exception in AviFile::AppendNewFrame\n");
        return 0;
    }
}

bool CAviFile::MakeQueue(const avi::BITMAPINFOHEADER& header) {
    Impl& m = *m_impl;
    std::shared_ptr<avi::Stream> stream = m.compressedStream;
    std::atomic<bool>* writeFailed = &m.writeFailed;   // the queue goes before the writer's state
    try {
        m.queue = std::make_unique<EncodingQueue>(
            m.width, m.height, kQueueSlots,
            [stream, header, writeFailed](const platform::DibSection& frame, std::uint32_t at,
                                          bool unchanged) -> std::int32_t {
                if (!stream) return 0;
                try {
                    avi::BITMAPINFOHEADER format = header;
                    if (HRESULT hr = stream->SetFormat(0, &format, sizeof format); hr != 0) {
                        OutputDebugString("CAVIFile:AppendNewFrame : Unable to Set Format\n");
                        return hr;
                    }
                    errno = 0;
                    const HRESULT hr =
                        stream->Write(std::int32_t(at), 1, frame.Bits(), header.biSizeImage,
                                      unchanged ? platform::codec::kWriteUnchanged : 0, nullptr, nullptr);
                    if (hr != 0) {
                        OutputDebugStringF("Error in AviFile::AppendNewFrame.---AVIStreamWrite Failed, Error: %d\n",
                                           errno);
                        // The file refuses every write after its first failed one.
                        if (hr == avi::AVIERR_FILEWRITE) writeFailed->store(true);
                        return E_FAIL;
                    }
                    return 0;
                } catch (...) {
                    // As when written directly: the frame is missing, the recording goes on.
                    OutputDebugString("Caught exception in AviFile::AppendNewFrame\n");
                    return 0;
                }
            });
    } catch (const std::bad_alloc&) {
        // The queue is made while the writer initialises.
        OutputDebugString("CAVIFile:Initialise : Unable to Allocate Memory");
        return false;
    }
    return true;
}

platform::DibSection& CAviFile::BitmapToFill(platform::DibSection& own) {
    Impl& m = *m_impl;
    if (!m.queued || !own.IsValid()) return own;
    if (!m.queue || own.Width() != m.width || own.Height() != m.height) return own;
    return m.queue->TakeBitmap();
}

HRESULT CAviFile::AppendQueued(const platform::DibSection& bitmap, const avi::BITMAPINFOHEADER& header,
                               std::uint32_t position, bool sameAsLast) {
    Impl& m = *m_impl;
    if (!bitmap.IsValid() || header.biWidth != m.width || header.biHeight != m.height) {
        OutputDebugString("CAVIFile:AppendNewFrame : Unable to Set Format\n");
        return avi::AVIERR_BADFORMAT;
    }
    if (header.biSizeImage == 0 || header.biSizeImage > m.frameBytes) {
        OutputDebugString("CAVIFile:AppendNewFrame : GetDIBits Failed\n");
        return E_INVALIDARG;
    }
    if (!m.queue) return E_FAIL;
    if (HRESULT earlier = m.queue->TakeError(); earlier != 0) return earlier;
    if (sameAsLast && m.queue->PushRepeat(position)) return 0;
    // A bitmap of the caller's own is copied; one lent by BitmapToFill is queued as it is.
    if (!m.queue->IsTaken(bitmap)) std::memcpy(m.queue->TakeBitmap().Bits(), bitmap.Bits(), header.biSizeImage);
    m.queue->Push(position);
    return 0;
}

bool CAviFile::WriteFailed() const { return m_impl->writeFailed.load(); }

void CAviFile::ReleaseResources() {
    Impl& m = *m_impl;
    // What is queued is written first.
    m.queue.reset();
    m.queued = false;
    // The compressed stream first (it writes into the raw stream), the file last: closing it
    // completes the AVI file on disk.
    m.compressedStream.reset();
    m.rawStream.reset();
    if (m.file) {
        m.file->Close();
        m.file.reset();
    }
    m.frameBuffer.reset();
    m.frameBytes = 0;
    m.bufferWritten = false;
    m.width = 0;
    m.height = 0;
}

void CAviFile::ReleaseMemory() {
    OutputDebugString("CAviFile::ReleaseMemory() Started\n");
    ReleaseResources();
    g_recording.CurrentFrameRate.store(0, std::memory_order_relaxed);
    g_recording.CurrentQuality.store(0, std::memory_order_relaxed);
    OutputDebugString("CAviFile::ReleaseMemory() Ended\n");
}
