#pragma once
// Low-level pieces shared by the AVI reader and writer: little-endian encoding, the chunk ids
// and flags of the container, and whole-buffer positioned I/O on a file descriptor.
//
// Thread-safety: free functions without state; safe from any thread.

#include "platform/avi/Avi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/uio.h>
#include <vector>

namespace platform::avi::riff {

constexpr std::uint32_t kRIFF = MakeFourCC('R', 'I', 'F', 'F');
constexpr std::uint32_t kLIST = MakeFourCC('L', 'I', 'S', 'T');
constexpr std::uint32_t kJUNK = MakeFourCC('J', 'U', 'N', 'K');
constexpr std::uint32_t kAVI = MakeFourCC('A', 'V', 'I', ' ');
constexpr std::uint32_t kAVIX = MakeFourCC('A', 'V', 'I', 'X');
constexpr std::uint32_t kWAVE = MakeFourCC('W', 'A', 'V', 'E');
constexpr std::uint32_t kFmt = MakeFourCC('f', 'm', 't', ' ');
constexpr std::uint32_t kData = MakeFourCC('d', 'a', 't', 'a');
constexpr std::uint32_t kHdrl = MakeFourCC('h', 'd', 'r', 'l');
constexpr std::uint32_t kAvih = MakeFourCC('a', 'v', 'i', 'h');
constexpr std::uint32_t kStrl = MakeFourCC('s', 't', 'r', 'l');
constexpr std::uint32_t kStrh = MakeFourCC('s', 't', 'r', 'h');
constexpr std::uint32_t kStrf = MakeFourCC('s', 't', 'r', 'f');
constexpr std::uint32_t kStrn = MakeFourCC('s', 't', 'r', 'n');
constexpr std::uint32_t kIndx = MakeFourCC('i', 'n', 'd', 'x');
constexpr std::uint32_t kOdml = MakeFourCC('o', 'd', 'm', 'l');
constexpr std::uint32_t kDmlh = MakeFourCC('d', 'm', 'l', 'h');
constexpr std::uint32_t kMovi = MakeFourCC('m', 'o', 'v', 'i');
constexpr std::uint32_t kRec = MakeFourCC('r', 'e', 'c', ' ');
constexpr std::uint32_t kIdx1 = MakeFourCC('i', 'd', 'x', '1');

// Main header flags.
constexpr std::uint32_t AVIF_HASINDEX = 0x10;
constexpr std::uint32_t AVIF_ISINTERLEAVED = 0x100;
constexpr std::uint32_t AVIF_TRUSTCKTYPE = 0x800;

// Legacy index entry flags.
constexpr std::uint32_t AVIIF_LIST = 0x01;

// OpenDML index types.
constexpr std::uint8_t AVI_INDEX_OF_INDEXES = 0x00;
constexpr std::uint8_t AVI_INDEX_OF_CHUNKS = 0x01;
constexpr std::uint32_t kStdIndexNotKeyframe = 0x80000000u;

constexpr std::size_t kMainHeaderSize = 56;     // 'avih'
constexpr std::size_t kStreamHeaderSize = 56;   // 'strh'
constexpr std::size_t kIndexHeaderSize = 24;    // 'indx' / 'ix##' before their entries
constexpr std::size_t kSuperEntrySize = 16;
constexpr std::size_t kStdEntrySize = 8;
constexpr std::size_t kIdx1EntrySize = 16;
constexpr std::size_t kDmlhSize = 248;

// 'NNxx' chunk ids: stream number in two decimal digits, then the kind.
constexpr std::uint32_t StreamChunkId(int stream, char a, char b) {
    return MakeFourCC(char('0' + stream / 10), char('0' + stream % 10), a, b);
}
// The stream number of an 'NNxx' id, or -1 when the id does not start with two digits.
int StreamOfChunkId(std::uint32_t id);

inline void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline void PutU64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline std::uint16_t GetU16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t GetU64(const std::uint8_t* p) {
    return std::uint64_t(GetU32(p)) | (std::uint64_t(GetU32(p + 4)) << 32);
}

// Appends little-endian values to a byte vector (used for headers and indexes).
class ByteBuilder {
public:
    explicit ByteBuilder(std::vector<std::uint8_t>& out) : m_out(out) {}
    std::size_t Size() const { return m_out.size(); }
    void U8(std::uint8_t v) { m_out.push_back(v); }
    void U16(std::uint16_t v) {
        Grow(2, [&](std::uint8_t* p) { PutU16(p, v); });
    }
    void U32(std::uint32_t v) {
        Grow(4, [&](std::uint8_t* p) { PutU32(p, v); });
    }
    void U64(std::uint64_t v) {
        Grow(8, [&](std::uint8_t* p) { PutU64(p, v); });
    }
    void Bytes(const void* data, std::size_t size) {
        if (size) Grow(size, [&](std::uint8_t* p) { std::memcpy(p, data, size); });
    }
    void Zeros(std::size_t size) { m_out.resize(m_out.size() + size, 0); }
    void PatchU32(std::size_t at, std::uint32_t v) { PutU32(m_out.data() + at, v); }
    // Starts a chunk (id, size placeholder); EndChunk fills in the size and pads to even.
    std::size_t BeginChunk(std::uint32_t id) {
        U32(id);
        U32(0);
        return m_out.size();
    }
    std::size_t BeginList(std::uint32_t listId, std::uint32_t type) {
        std::size_t at = BeginChunk(listId);
        U32(type);
        return at;
    }
    void EndChunk(std::size_t dataStart) {
        PatchU32(dataStart - 4, std::uint32_t(m_out.size() - dataStart));
        if (m_out.size() & 1) U8(0);
    }

private:
    template <typename F>
    void Grow(std::size_t n, F&& fill) {
        std::size_t at = m_out.size();
        m_out.resize(at + n);
        fill(m_out.data() + at);
    }
    std::vector<std::uint8_t>& m_out;
};

// Reads exactly `size` bytes at `offset`; false on error or end of file.
bool ReadAt(int fd, std::uint64_t offset, void* data, std::size_t size);
// Writes all of `size` bytes at `offset`; false on error.
bool WriteAt(int fd, std::uint64_t offset, const void* data, std::size_t size);
// Writes the gathered buffers at `offset` with as few system calls as the kernel allows
// (normally one); `iov` is modified while it works. False on error.
bool WriteVectorAt(int fd, std::uint64_t offset, iovec* iov, int count);

}   // namespace platform::avi::riff
