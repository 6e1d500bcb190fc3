#pragma once
// A parsed AVI or WAV file: its streams' headers and formats and where every chunk lies.
// Parsing trusts no size field: each one is checked against its container and the file size,
// every loop advances through the file, and allocations are bounded by what the file holds.
// The chunk table comes from the OpenDML indexes, else the legacy 'idx1', else from scanning
// the 'movi' lists (a file cut off while it was written), which keeps every whole chunk.
//
// Thread-safety: immutable after Open; reads use positioned I/O, so any thread may read.

#include "platform/avi/Avi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::avi::detail {

class MediaFile {
public:
    struct Chunk {
        std::uint64_t offset;   // of the data
        std::uint32_t size;
        std::uint32_t flags;   // AVIIF_KEYFRAME
    };
    struct StreamData {
        AVISTREAMINFO info;
        std::vector<std::uint8_t> format;
        std::vector<Chunk> chunks;
        std::vector<std::uint64_t> bytesBefore;   // per chunk, when sampleSize > 0
        std::uint64_t totalBytes = 0;
        std::uint32_t sampleSize = 0;   // 0: one chunk is one sample
        std::int64_t length = 0;        // in samples
    };

    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    static HRESULT Open(const std::string& path, std::shared_ptr<MediaFile>& file);

    const std::vector<StreamData>& Streams() const { return m_streams; }
    // Reads `count` samples from sample `first` (relative to the stream start) into buffer.
    HRESULT ReadSamples(int stream, std::int64_t first, std::int64_t count, std::vector<std::uint8_t>& buffer,
                        std::int64_t& samplesRead, std::uint32_t& flags) const;

private:
    struct Range {
        std::uint64_t begin, end;
    };
    struct SuperEntry {
        std::uint64_t offset;
        std::uint32_t size;
    };

    MediaFile(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    HRESULT ParseAvi();
    HRESULT ParseWave();
    HRESULT ParseHeaderList(std::uint64_t begin, std::uint64_t end);
    HRESULT ParseStreamList(std::uint64_t begin, std::uint64_t end);
    bool LoadStandardIndexes();
    bool LoadLegacyIndex(std::uint64_t at, std::uint32_t size, const Range& firstMovi);
    void ScanMovi(const Range& movi);
    bool AddChunk(int stream, std::uint64_t offset, std::uint32_t size, std::uint32_t flags);
    void Finish();

    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_chunkBudget = 0;   // no more chunks than the file can hold
    std::vector<StreamData> m_streams;
    std::vector<std::vector<SuperEntry>> m_super;   // per stream; empty without 'indx'
    std::vector<bool> m_hasSuper;
};

}   // namespace platform::avi::detail
