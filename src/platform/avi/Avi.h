#pragma once
// Our own RIFF AVI library: files and streams in the manner of the AVIFile interface.
//
// Writing: File::Open(path, Mode::Create) truncates or creates, CreateStream adds a stream from a
// stream header, Stream::SetFormat sets its format ('strf'), Stream::Write puts one sample at a
// position. Positions may skip: skipped positions are written as empty (zero-length) chunks so
// players keep the timing. File::Close completes the file (headers, index). Files stay AVI 1.0
// ('idx1') below 1 GiB and continue as OpenDML (RIFF 'AVIX', super and standard indexes) beyond.
// Data is written through as it comes, so a file cut off by a crash still decodes up to its last
// whole chunk.
// Reading: File::Open(path, Mode::Read) parses the headers and the index (or scans the 'movi'
// list when the index is missing); a damaged or truncated file gives an error, never a crash or a
// loop. RIFF 'WAVE' files open as one audio stream.
// Editing and saving: CreateEditableStream copies a stream's samples and format into memory
// (or references them lazily); SaveV writes several streams interleaved with a progress callback,
// streaming: it holds a block of each stream at a time, beside the indexes.
//
// Layout written: chunks '##db' (uncompressed video, BI_RGB), '##dc' (compressed video),
// '##wb' (sound); a skipped position is a zero-length chunk, listed in the index like any
// other. The header goes to disk with the first sample, its size fields provisional until
// Close; every chunk is handed to the kernel as it is written. A RIFF is closed before it
// would pass 1 GiB: the first keeps 'idx1', later ones are RIFF 'AVIX' with 'ix##' indexes,
// and 'indx' (room for 4096 RIFFs per stream, 4 TiB) and 'odml' are filled in the header.
//
// Thread-safety: a File and its Streams are used by one thread at a time.

#include "platform/com/Com.h"
#include "platform/window/WindowHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::avi {

using com::HRESULT;

constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8) |
           (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}
std::string FourCCToString(std::uint32_t fourcc);

constexpr std::uint32_t streamtypeVIDEO = MakeFourCC('v', 'i', 'd', 's');
constexpr std::uint32_t streamtypeAUDIO = MakeFourCC('a', 'u', 'd', 's');

constexpr std::uint32_t AVIIF_KEYFRAME = 0x10;

// Errors in the manner of the AVIFile library.
constexpr HRESULT AVIERR_UNSUPPORTED = HRESULT(0x80044065);
constexpr HRESULT AVIERR_BADFORMAT = HRESULT(0x80044066);
constexpr HRESULT AVIERR_MEMORY = HRESULT(0x80044067);
constexpr HRESULT AVIERR_INTERNAL = HRESULT(0x80044068);
constexpr HRESULT AVIERR_BADFLAGS = HRESULT(0x80044069);
constexpr HRESULT AVIERR_BADPARAM = HRESULT(0x8004406A);
constexpr HRESULT AVIERR_BADSIZE = HRESULT(0x8004406B);
constexpr HRESULT AVIERR_FILEREAD = HRESULT(0x8004406D);
constexpr HRESULT AVIERR_FILEWRITE = HRESULT(0x8004406E);
constexpr HRESULT AVIERR_FILEOPEN = HRESULT(0x8004406F);
constexpr HRESULT AVIERR_COMPRESSOR = HRESULT(0x80044070);
constexpr HRESULT AVIERR_NOCOMPRESSOR = HRESULT(0x80044071);
constexpr HRESULT AVIERR_READONLY = HRESULT(0x80044072);
constexpr HRESULT AVIERR_NODATA = HRESULT(0x80044073);
constexpr HRESULT AVIERR_BUFFERTOOSMALL = HRESULT(0x80044074);
constexpr HRESULT AVIERR_CANTCOMPRESS = HRESULT(0x80044075);
constexpr HRESULT AVIERR_USERABORT = HRESULT(0x800440C6);
constexpr HRESULT AVIERR_ERROR = HRESULT(0x800440C7);

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;   // positive: rows bottom-up
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;   // BI_RGB = 0, else a FourCC
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct WAVEFORMATEX {
    std::uint16_t wFormatTag = 1;   // WAVE_FORMAT_PCM
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};
static_assert(sizeof(WAVEFORMATEX) == 18);
#pragma pack(pop)

constexpr std::uint32_t BI_RGB = 0;

// Stream header ('strh' plus the name for 'strn').
struct AVISTREAMINFO {
    std::uint32_t fccType = 0;
    std::uint32_t fccHandler = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwCaps = 0;
    std::uint16_t wPriority = 0;
    std::uint16_t wLanguage = 0;
    std::uint32_t dwScale = 0;
    std::uint32_t dwRate = 0;
    std::uint32_t dwStart = 0;
    std::uint32_t dwLength = 0;
    std::uint32_t dwInitialFrames = 0;
    std::uint32_t dwSuggestedBufferSize = 0;
    std::uint32_t dwQuality = 0;
    std::uint32_t dwSampleSize = 0;
    RECT rcFrame;
    std::uint32_t dwEditCount = 0;
    std::uint32_t dwFormatChangeCount = 0;
    std::string szName;
};

// Compression and save options of one stream.
struct AVICOMPRESSOPTIONS {
    std::uint32_t fccType = 0;
    std::uint32_t fccHandler = 0;
    std::uint32_t dwKeyFrameEvery = 0;
    std::uint32_t dwQuality = 0;
    std::uint32_t dwBytesPerSecond = 0;
    std::uint32_t dwFlags = 0;
    std::vector<std::uint8_t> lpFormat;   // empty: none
    std::vector<std::uint8_t> lpParms;
    std::uint32_t dwInterleaveEvery = 0;
};
constexpr std::uint32_t AVICOMPRESSF_INTERLEAVE = 0x01;
constexpr std::uint32_t AVICOMPRESSF_DATARATE = 0x02;
constexpr std::uint32_t AVICOMPRESSF_KEYFRAMES = 0x04;
constexpr std::uint32_t AVICOMPRESSF_VALID = 0x08;

class Stream {
public:
    virtual ~Stream() = default;
    virtual AVISTREAMINFO Info() const = 0;
    virtual std::int32_t Start() const = 0;
    virtual std::int32_t Length() const = 0;   // in samples (frames for video)

    virtual HRESULT ReadFormat(std::int32_t position, std::vector<std::uint8_t>& format) const = 0;
    // Streams are created and their formats set before the first sample is written; from then
    // on the same format again is accepted at the cost of a comparison, another one gives
    // AVIERR_UNSUPPORTED.
    virtual HRESULT SetFormat(std::int32_t position, const void* format, std::size_t size) = 0;

    // Reads `samples` samples from `start` (for video one frame; a skipped position reads as 0
    // bytes). bytesRead / samplesRead / flags may be null.
    virtual HRESULT Read(std::int32_t start, std::int32_t samples, std::vector<std::uint8_t>& buffer,
                         std::int32_t* samplesRead = nullptr, std::uint32_t* flags = nullptr) = 0;
    // Writes at `start`, which must not lie before the stream's end (AVIERR_BADPARAM). Video
    // (and sound without a sample size): one chunk, skipped positions become empty chunks.
    // Sound with a sample size: `size` (whole samples) decides the count; a gap becomes silence.
    virtual HRESULT Write(std::int32_t start, std::int32_t samples, const void* buffer, std::size_t size,
                          std::uint32_t flags, std::int32_t* samplesWritten = nullptr,
                          std::int32_t* bytesWritten = nullptr) = 0;
};

class File {
public:
    enum class Mode { Read, Create };
    // Create: deletes nothing by itself but truncates the file; fails when it cannot be created
    // and when the name is a symbolic link (never followed).
    static HRESULT Open(const std::string& path, Mode mode, std::shared_ptr<File>& file);

    virtual ~File() = default;   // closes (completes a written file) when still open
    virtual HRESULT CreateStream(const AVISTREAMINFO& info, std::shared_ptr<Stream>& stream) = 0;
    // index-th stream of type fccType (0 = any type).
    virtual HRESULT GetStream(std::uint32_t fccType, int index, std::shared_ptr<Stream>& stream) = 0;
    virtual HRESULT Close() = 0;
};

// Opens the first stream of a type straight from a file (AVI or WAV).
HRESULT OpenStreamFromFile(const std::string& path, std::uint32_t fccType, int index, std::shared_ptr<Stream>& stream);

HRESULT CreateEditableStream(const std::shared_ptr<Stream>& source, std::shared_ptr<Stream>& editable);

// progress(percent 0..100) returns true to cancel (AVIERR_USERABORT).
using SaveProgress = std::function<bool(int percent)>;
HRESULT SaveV(const std::string& path, const std::vector<std::shared_ptr<Stream>>& streams,
              const std::vector<AVICOMPRESSOPTIONS>& options, const SaveProgress& progress);

}   // namespace platform::avi
