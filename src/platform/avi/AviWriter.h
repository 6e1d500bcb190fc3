#pragma once
// The AVI file being written: header layout, chunks written through as they come, the legacy
// index of the first RIFF and the OpenDML indexes once the file grows past one RIFF.
//
// Layout: RIFF 'AVI ' { LIST 'hdrl' { 'avih', per stream LIST 'strl' { 'strh', 'strf', 'strn',
// JUNK reserved for 'indx' }, JUNK reserved for LIST 'odml' }, LIST 'movi' { chunks }, 'idx1' }.
// The header is written when the first sample is written (all streams and formats must be
// known by then); its size fields are provisional (0, "up to the end of the file") until the
// RIFF is completed, so a file cut off by a crash is read by scanning its 'movi' list.
// A RIFF is completed before it would pass kRiffLimit; the file then continues with RIFF
// 'AVIX' { LIST 'movi' { chunks, 'ix##' } } and the reserved JUNK become 'indx' and 'odml'.
//
// Thread-safety: one thread at a time (the owning File's).

#include "platform/avi/Avi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/uio.h>
#include <vector>

namespace platform::avi::detail {

class AviWriter {
public:
    static constexpr std::uint64_t kRiffLimit = std::uint64_t(1) << 30;   // 1 GiB per RIFF
    static constexpr std::uint32_t kSuperIndexCapacity = 4096;            // RIFFs per stream
    static constexpr std::int64_t kMaxSkip = std::int64_t(1) << 20;       // positions per write

    ~AviWriter();
    // `riffLimit` other than the default only serves to test the OpenDML layout on small files.
    static HRESULT Create(const std::string& path, std::shared_ptr<AviWriter>& writer,
                          std::uint64_t riffLimit = kRiffLimit);

    HRESULT CreateStream(const AVISTREAMINFO& info, int& number);
    HRESULT SetFormat(int stream, const void* format, std::size_t size);
    HRESULT Write(int stream, std::int64_t start, std::int32_t samples, const void* data, std::size_t size,
                  std::uint32_t flags, std::int32_t* samplesWritten, std::int32_t* bytesWritten);
    HRESULT Close();

    // Marks the file as interleaved in the main header (the save interleaves its streams).
    void SetInterleaved(bool interleaved) { m_interleaved = interleaved; }
    // Collects the chunks in memory and hands them to the kernel in blocks of about `bytes`
    // (0, the default: each chunk as it is written). For a file written in one go, such as a
    // save: a file whose writing failed is then not readable up to its last chunk (its index
    // would name chunks that never reached it), so Close leaves it incomplete for its caller to
    // delete. Call before the first sample.
    void SetWriteBehind(std::size_t bytes) { m_behindLimit = bytes; }

    int StreamCount() const { return int(m_streams.size()); }
    AVISTREAMINFO Info(int stream) const;
    const std::vector<std::uint8_t>& Format(int stream) const { return m_streams[stream].format; }
    std::int64_t Next(int stream) const { return m_streams[stream].next; }
    std::int64_t Start(int stream) const { return m_streams[stream].info.dwStart; }
    bool IsClosed() const { return m_closed; }

private:
    struct StdEntry {
        std::uint32_t offset;   // of the chunk data, from the RIFF start
        std::uint32_t size;     // with kStdIndexNotKeyframe
    };
    struct Idx1Entry {
        std::uint32_t id, flags, offset, size;
    };
    struct SuperEntry {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t duration;
    };
    struct StreamState {
        AVISTREAMINFO info;
        std::vector<std::uint8_t> format;
        bool video = false;
        std::uint32_t chunkId = 0;
        std::uint32_t sampleSize = 0;   // bytes per sample; 0: each chunk is one sample
        std::uint8_t silence = 0;       // byte value of silence (8-bit PCM is unsigned)
        std::int64_t next = 0;          // next position
        std::int64_t firstRiffLength = -1;
        std::int64_t riffStartPosition = 0;
        std::uint32_t maxChunk = 0;
        std::uint64_t strhAt = 0;   // file offset of the 'strh' data
        std::uint64_t indxAt = 0;   // file offset of the reserved 'indx' chunk
        std::vector<StdEntry> riffEntries;
        std::vector<SuperEntry> super;
    };

    AviWriter(int fd, std::string path, std::uint64_t riffLimit);
    HRESULT Fail(HRESULT hr, const char* what);
    // Puts chunk bytes at m_end, straight or through the write-behind block; on failure the file
    // is cut back to its last whole chunk on disk.
    bool WriteChunkBytes(std::uint64_t at, iovec* iov, int count);
    // Writes the write-behind block out (before anything is written at m_end directly).
    bool FlushBehind();
    HRESULT FixLayout();
    // Writes `empties` zero-length chunks and then, when `data` is given, one chunk.
    HRESULT AppendChunks(StreamState& s, std::int64_t empties, const void* data, std::size_t size,
                         std::uint32_t idx1Flags, bool withChunk, std::int64_t chunkSamples);
    HRESULT Reserve(std::uint64_t bytes, std::size_t entries);
    HRESULT CompleteRiff(bool last);
    HRESULT StartNextRiff();
    HRESULT WriteHeaders();
    std::uint64_t ClosingOverhead(std::size_t extraEntries) const;
    void RecordChunk(StreamState& s, std::uint64_t chunkAt, std::uint32_t size, std::uint32_t idx1Flags);
    int FirstVideo() const;

    int m_fd;
    std::string m_path;
    std::uint64_t m_riffLimit;
    std::vector<StreamState> m_streams;
    bool m_layoutFixed = false;
    bool m_closed = false;
    bool m_odml = false;
    bool m_interleaved = false;
    bool m_idx1Written = false;
    HRESULT m_error = 0;             // first write error; the file keeps what was written before
    std::uint64_t m_end = 0;         // where the next byte goes
    std::uint64_t m_riffStart = 0;   // the current 'RIFF'
    std::uint64_t m_moviStart = 0;   // the current 'LIST' 'movi'
    std::size_t m_riffChunks = 0;    // chunks in the current RIFF
    std::uint64_t m_avihAt = 0;
    std::uint64_t m_odmlAt = 0;
    std::uint64_t m_dataBytes = 0;
    std::vector<Idx1Entry> m_idx1;         // the first RIFF's chunks
    std::vector<std::uint8_t> m_fill;      // headers of zero-length chunks, reused
    std::vector<std::uint8_t> m_silence;   // silence for skipped sound, reused
    std::vector<std::uint8_t> m_scratch;   // index chunks, reused
    std::size_t m_behindLimit = 0;         // write-behind block size; 0: none
    std::vector<std::uint8_t> m_behind;    // chunk bytes not yet handed to the kernel
    std::uint64_t m_behindAt = 0;          // where they go
};

}   // namespace platform::avi::detail
