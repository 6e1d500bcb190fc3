#include "platform/avi/AviReader.h"

#include "platform/avi/RiffIo.h"
#include "platform/debug/DebugOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::avi::detail {

using namespace riff;
using com::S_OK;

namespace {

constexpr std::uint32_t kMaxFormatSize = 1 << 20;
constexpr std::uint32_t kMaxNameSize = 1 << 16;
constexpr std::size_t kMaxStreams = 100;
constexpr std::size_t kBlock = 64 * 1024;                           // index entries are read in blocks
constexpr std::uint64_t kMaxReadBytes = std::uint64_t(256) << 20;   // one Read at most

struct ChunkHead {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::uint32_t type = 0;   // for RIFF and LIST
};

bool ReadHead(int fd, std::uint64_t at, std::uint64_t end, ChunkHead& h, bool wantType) {
    std::uint8_t b[12];
    std::size_t n = wantType ? 12 : 8;
    if (at + n > end || !ReadAt(fd, at, b, n)) return false;
    h.id = GetU32(b);
    h.size = GetU32(b + 4);
    h.type = wantType ? GetU32(b + 8) : 0;
    return true;
}

// Reads a whole small chunk body; sizes are validated by the caller.
bool ReadBody(int fd, std::uint64_t at, std::uint32_t size, std::vector<std::uint8_t>& out) {
    out.resize(size);
    return size == 0 || ReadAt(fd, at, out.data(), size);
}

}   // namespace

MediaFile::~MediaFile() {
    if (m_fd >= 0) ::close(m_fd);
}

HRESULT MediaFile::Open(const std::string& path, std::shared_ptr<MediaFile>& file) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        OutputDebugStringF("AVI: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return AVIERR_FILEOPEN;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return AVIERR_FILEOPEN;
    }
    std::shared_ptr<MediaFile> f(new MediaFile(fd, std::uint64_t(st.st_size)));
    f->m_chunkBudget = f->m_size / 8 + 1;
    ChunkHead riffHead;
    if (!ReadHead(fd, 0, f->m_size, riffHead, true)) return AVIERR_FILEREAD;
    if (riffHead.id != kRIFF) return AVIERR_BADFORMAT;
    HRESULT hr = riffHead.type == kAVI ? f->ParseAvi() : riffHead.type == kWAVE ? f->ParseWave() : AVIERR_BADFORMAT;
    if (hr != S_OK) {
        OutputDebugStringF("AVI: %s is not a readable AVI or WAV file (0x%08x)\n", path.c_str(), unsigned(hr));
        return hr;
    }
    f->Finish();
    file = std::move(f);
    return S_OK;
}

HRESULT MediaFile::ParseAvi() {
    std::vector<Range> movis;
    bool truncated = false;
    bool sawHeader = false;
    std::uint64_t idx1At = 0;
    std::uint32_t idx1Size = 0;
    bool hasIdx1 = false;

    std::uint64_t riffAt = 0;
    for (int riffNumber = 0; riffAt + 12 <= m_size; ++riffNumber) {
        ChunkHead riffHead;
        if (!ReadHead(m_fd, riffAt, m_size, riffHead, true) || riffHead.id != kRIFF) break;
        if (riffNumber > 0 && riffHead.type != kAVIX) break;   // trailing data that is not ours
        std::uint64_t riffEnd = riffAt + 8 + riffHead.size;
        if (riffHead.size < 4 || riffEnd > m_size) {   // still growing, or cut off
            riffEnd = m_size;
            truncated = true;
        }
        std::uint64_t at = riffAt + 12;
        while (at + 8 <= riffEnd) {
            ChunkHead h;
            if (!ReadHead(m_fd, at, riffEnd, h, false)) break;
            std::uint64_t data = at + 8;
            std::uint64_t end = data + h.size;
            if (h.id == kLIST) {
                ChunkHead list;
                if (!ReadHead(m_fd, at, riffEnd, list, true)) {
                    truncated = true;
                    break;
                }
                if (list.type == kMovi) {
                    if (h.size < 4 || end > riffEnd) {
                        // An unfinished list has a provisional size: it goes on to the end.
                        end = riffEnd;
                        truncated = true;
                    }
                    movis.push_back({data + 4, end});
                } else if (list.type == kHdrl && riffNumber == 0 && !sawHeader) {
                    if (h.size < 4) return AVIERR_BADFORMAT;
                    if (end > riffEnd) return AVIERR_FILEREAD;
                    HRESULT hr = ParseHeaderList(data + 4, end);
                    if (hr != S_OK) return hr;
                    sawHeader = true;
                }
            } else if (h.id == kIdx1 && riffNumber == 0) {
                if (end <= riffEnd) {
                    idx1At = data;
                    idx1Size = h.size;
                    hasIdx1 = true;
                }
            }
            if (end > riffEnd) {
                truncated = true;
                break;
            }
            at = end + (h.size & 1);
        }
        if (riffNumber == 0 && !sawHeader) return truncated ? AVIERR_FILEREAD : AVIERR_BADFORMAT;
        riffAt = riffEnd + (riffEnd & 1);
        if (truncated) break;
    }
    if (!sawHeader) return AVIERR_FILEREAD;
    if (movis.empty()) return truncated ? AVIERR_FILEREAD : AVIERR_BADFORMAT;

    bool indexed = false;
    if (!truncated && !m_streams.empty() && std::all_of(m_hasSuper.begin(), m_hasSuper.end(), [](bool b) { return b; }))
        indexed = LoadStandardIndexes();
    if (!indexed && !truncated && hasIdx1) {
        indexed = LoadLegacyIndex(idx1At, idx1Size, movis.front());
        for (std::size_t i = 1; indexed && i < movis.size(); ++i) ScanMovi(movis[i]);
    }
    if (!indexed) {
        for (StreamData& s : m_streams) s.chunks.clear();
        m_chunkBudget = m_size / 8 + 1;
        for (const Range& movi : movis) ScanMovi(movi);
    }
    return S_OK;
}

HRESULT MediaFile::ParseHeaderList(std::uint64_t begin, std::uint64_t end) {
    std::uint64_t at = begin;
    while (at + 8 <= end) {
        ChunkHead h;
        if (!ReadHead(m_fd, at, end, h, false)) return AVIERR_FILEREAD;
        std::uint64_t chunkEnd = at + 8 + h.size;
        if (chunkEnd > end) return AVIERR_BADFORMAT;
        if (h.id == kLIST && h.size >= 4 && ReadHead(m_fd, at, end, h, true) && h.type == kStrl) {
            if (m_streams.size() >= kMaxStreams) return AVIERR_BADFORMAT;
            HRESULT hr = ParseStreamList(at + 12, chunkEnd);
            if (hr != S_OK) return hr;
        }
        at = chunkEnd + (h.size & 1);
    }
    return m_streams.empty() ? AVIERR_BADFORMAT : S_OK;
}

HRESULT MediaFile::ParseStreamList(std::uint64_t begin, std::uint64_t end) {
    StreamData s;
    std::vector<SuperEntry> super;
    bool hasHeader = false, hasFormat = false, hasSuper = false;
    std::vector<std::uint8_t> body;
    std::uint64_t at = begin;
    while (at + 8 <= end) {
        ChunkHead h;
        if (!ReadHead(m_fd, at, end, h, false)) return AVIERR_FILEREAD;
        std::uint64_t data = at + 8;
        if (data + h.size > end) return AVIERR_BADFORMAT;
        if (h.id == kStrh && !hasHeader) {
            if (h.size < 48 || h.size > 4096 || !ReadBody(m_fd, data, h.size, body)) return AVIERR_BADFORMAT;
            body.resize(std::max<std::size_t>(body.size(), kStreamHeaderSize), 0);
            const std::uint8_t* p = body.data();
            AVISTREAMINFO& i = s.info;
            i.fccType = GetU32(p);
            i.fccHandler = GetU32(p + 4);
            i.dwFlags = GetU32(p + 8);
            i.wPriority = GetU16(p + 12);
            i.wLanguage = GetU16(p + 14);
            i.dwInitialFrames = GetU32(p + 16);
            i.dwScale = GetU32(p + 20);
            i.dwRate = GetU32(p + 24);
            i.dwStart = GetU32(p + 28);
            i.dwLength = GetU32(p + 32);
            i.dwSuggestedBufferSize = GetU32(p + 36);
            i.dwQuality = GetU32(p + 40);
            i.dwSampleSize = GetU32(p + 44);
            i.rcFrame.left = std::int16_t(GetU16(p + 48));
            i.rcFrame.top = std::int16_t(GetU16(p + 50));
            i.rcFrame.right = std::int16_t(GetU16(p + 52));
            i.rcFrame.bottom = std::int16_t(GetU16(p + 54));
            if (i.dwStart > std::uint32_t(INT32_MAX)) i.dwStart = 0;
            hasHeader = true;
        } else if (h.id == kStrf && !hasFormat) {
            if (h.size > kMaxFormatSize || !ReadBody(m_fd, data, h.size, s.format)) return AVIERR_BADFORMAT;
            hasFormat = true;
        } else if (h.id == kStrn) {
            if (h.size <= kMaxNameSize && ReadBody(m_fd, data, h.size, body)) {
                auto nul = std::find(body.begin(), body.end(), std::uint8_t(0));
                s.info.szName.assign(body.begin(), nul);
            }
        } else if (h.id == kIndx && !hasSuper && h.size >= kIndexHeaderSize) {
            std::uint8_t ih[kIndexHeaderSize];
            if (!ReadAt(m_fd, data, ih, sizeof ih)) return AVIERR_FILEREAD;
            std::uint32_t inUse = GetU32(ih + 4);
            if (GetU16(ih) == 4 && ih[3] == AVI_INDEX_OF_INDEXES &&
                inUse <= (h.size - kIndexHeaderSize) / kSuperEntrySize) {
                std::vector<std::uint8_t> entries;
                if (!ReadBody(m_fd, data + kIndexHeaderSize, inUse * std::uint32_t(kSuperEntrySize), entries))
                    return AVIERR_FILEREAD;
                for (std::uint32_t e = 0; e < inUse; ++e)
                    super.push_back({GetU64(&entries[16 * e]), GetU32(&entries[16 * e + 8])});
                hasSuper = true;
            }
        }
        at = data + h.size + (h.size & 1);
    }
    if (!hasHeader || !hasFormat) return AVIERR_BADFORMAT;
    if (s.info.fccType == streamtypeVIDEO && s.format.size() < 16) return AVIERR_BADFORMAT;
    if (s.info.fccType == streamtypeAUDIO) {
        s.sampleSize = s.info.dwSampleSize;
        if (s.sampleSize == 0 && s.format.size() >= 14 && GetU16(s.format.data()) == 1)
            s.sampleSize = GetU16(s.format.data() + 12);
    }
    m_streams.push_back(std::move(s));
    m_super.push_back(std::move(super));
    m_hasSuper.push_back(hasSuper);
    return S_OK;
}

bool MediaFile::AddChunk(int stream, std::uint64_t offset, std::uint32_t size, std::uint32_t flags) {
    if (stream < 0 || stream >= int(m_streams.size())) return true;   // not a stream of ours: skip it
    if (offset < 8 || offset > m_size || size > m_size - offset || m_chunkBudget == 0) return false;
    --m_chunkBudget;
    m_streams[stream].chunks.push_back({offset, size, flags});
    return true;
}

bool MediaFile::LoadStandardIndexes() {
    std::vector<std::uint8_t> block;
    for (std::size_t s = 0; s < m_streams.size(); ++s) {
        std::uint64_t previous = 0;
        for (const SuperEntry& e : m_super[s]) {
            ChunkHead h;
            if (e.offset <= previous || !ReadHead(m_fd, e.offset, m_size, h, false)) return false;
            previous = e.offset;
            std::uint64_t data = e.offset + 8;
            if (h.size < kIndexHeaderSize || h.size > m_size - data) return false;
            std::uint8_t ih[kIndexHeaderSize];
            if (!ReadAt(m_fd, data, ih, sizeof ih)) return false;
            std::uint32_t inUse = GetU32(ih + 4);
            std::uint64_t base = GetU64(ih + 12);
            if (GetU16(ih) != 2 || ih[2] != 0 || ih[3] != AVI_INDEX_OF_CHUNKS || base > m_size ||
                inUse > (h.size - kIndexHeaderSize) / kStdEntrySize)
                return false;
            std::uint64_t at = data + kIndexHeaderSize;
            for (std::uint32_t done = 0; done < inUse;) {
                std::uint32_t n = std::min<std::uint32_t>(inUse - done, kBlock / kStdEntrySize);
                block.resize(n * kStdEntrySize);
                if (!ReadAt(m_fd, at, block.data(), block.size())) return false;
                for (std::uint32_t k = 0; k < n; ++k) {
                    std::uint32_t size = GetU32(&block[8 * k + 4]);
                    std::uint32_t flags = (size & kStdIndexNotKeyframe) ? 0 : AVIIF_KEYFRAME;
                    if (!AddChunk(int(s), base + GetU32(&block[8 * k]), size & ~kStdIndexNotKeyframe, flags))
                        return false;
                }
                done += n;
                at += block.size();
            }
        }
    }
    return true;
}

bool MediaFile::LoadLegacyIndex(std::uint64_t at, std::uint32_t size, const Range& firstMovi) {
    std::uint32_t count = size / kIdx1EntrySize;
    std::vector<std::uint8_t> block;
    bool baseKnown = false;
    std::uint64_t base = 0;
    for (std::uint32_t done = 0; done < count;) {
        std::uint32_t n = std::min<std::uint32_t>(count - done, kBlock / kIdx1EntrySize);
        block.resize(n * kIdx1EntrySize);
        if (!ReadAt(m_fd, at, block.data(), block.size())) return false;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint8_t* e = &block[16 * k];
            std::uint32_t id = GetU32(e), flags = GetU32(e + 4), offset = GetU32(e + 8), length = GetU32(e + 12);
            int stream = StreamOfChunkId(id);
            if ((flags & AVIIF_LIST) || stream < 0 || stream >= int(m_streams.size())) continue;
            if (!baseKnown) {
                // Offsets count from the 'movi' id in most files, from the file start in some.
                for (std::uint64_t candidate : {firstMovi.begin - 4, std::uint64_t(0)}) {
                    std::uint8_t found[4];
                    if (ReadAt(m_fd, candidate + offset, found, 4) && GetU32(found) == id) {
                        base = candidate;
                        baseKnown = true;
                        break;
                    }
                }
                if (!baseKnown) return false;
            }
            if (!AddChunk(stream, base + offset + 8, length, flags & AVIIF_KEYFRAME)) return false;
        }
        done += n;
        at += block.size();
    }
    return true;
}

void MediaFile::ScanMovi(const Range& movi) {
    std::uint64_t at = movi.begin;
    while (at + 8 <= movi.end) {
        ChunkHead h;
        if (!ReadHead(m_fd, at, movi.end, h, false)) return;
        if (h.id == kLIST) {
            if (!ReadHead(m_fd, at, movi.end, h, true)) return;
            if (h.type == kRec) {   // a group of chunks: walk into it
                at += 12;
                continue;
            }
        }
        std::uint64_t data = at + 8;
        if (h.size > movi.end - data) return;   // the last chunk was cut off
        int stream = StreamOfChunkId(h.id);
        if (stream >= 0 && !AddChunk(stream, data, h.size, h.size ? AVIIF_KEYFRAME : 0)) return;
        at = data + h.size + (h.size & 1);
    }
}

HRESULT MediaFile::ParseWave() {
    ChunkHead riffHead;
    ReadHead(m_fd, 0, m_size, riffHead, true);
    std::uint64_t riffEnd = std::uint64_t(8) + riffHead.size;
    if (riffHead.size < 4 || riffEnd > m_size) riffEnd = m_size;
    bool hasFormat = false, hasData = false, truncated = false;
    std::uint64_t dataAt = 0, dataSize = 0;
    StreamData s;
    std::uint64_t at = 12;
    while (at + 8 <= riffEnd && !(hasFormat && hasData)) {
        ChunkHead h;
        if (!ReadHead(m_fd, at, riffEnd, h, false)) break;
        std::uint64_t data = at + 8;
        std::uint64_t end = data + h.size;
        if (h.id == kData && !hasData) {
            // A writer that stopped early leaves a size beyond the end (or a placeholder).
            dataAt = data;
            dataSize = std::min<std::uint64_t>(h.size, riffEnd - data);
            hasData = true;
        } else if (h.id == kFmt && !hasFormat) {
            if (end > riffEnd) {
                truncated = true;
                break;
            }
            if (h.size < 14 || h.size > kMaxFormatSize || !ReadBody(m_fd, data, h.size, s.format))
                return AVIERR_BADFORMAT;
            if (s.format.size() < sizeof(WAVEFORMATEX)) s.format.resize(sizeof(WAVEFORMATEX), 0);
            hasFormat = true;
        }
        if (end > riffEnd) break;
        at = end + (h.size & 1);
    }
    if (!hasFormat || !hasData) return truncated || at + 8 > riffEnd ? AVIERR_FILEREAD : AVIERR_BADFORMAT;
    const std::uint8_t* f = s.format.data();
    std::uint32_t samplesPerSec = GetU32(f + 4);
    std::uint32_t avgBytes = GetU32(f + 8);
    std::uint16_t blockAlign = GetU16(f + 12);
    if (blockAlign == 0) return AVIERR_BADFORMAT;
    if (avgBytes == 0) avgBytes = samplesPerSec * blockAlign;
    if (avgBytes == 0) return AVIERR_BADFORMAT;
    s.info.fccType = streamtypeAUDIO;
    s.info.dwScale = blockAlign;
    s.info.dwRate = avgBytes;
    s.info.dwSampleSize = blockAlign;
    s.info.dwSuggestedBufferSize = avgBytes;
    s.info.dwQuality = 0xFFFFFFFFu;
    s.sampleSize = blockAlign;
    m_streams.push_back(std::move(s));
    m_super.emplace_back();
    m_hasSuper.push_back(false);
    // One stream of one chunk; a data chunk past 4 GiB does not exist in this form.
    if (dataSize > 0) AddChunk(0, dataAt, std::uint32_t(dataSize), AVIIF_KEYFRAME);
    return S_OK;
}

void MediaFile::Finish() {
    for (StreamData& s : m_streams) {
        std::uint32_t largest = 0;
        std::uint64_t total = 0;
        if (s.sampleSize > 0) s.bytesBefore.reserve(s.chunks.size());
        for (const Chunk& c : s.chunks) {
            if (s.sampleSize > 0) s.bytesBefore.push_back(total);
            total += c.size;
            largest = std::max(largest, c.size);
        }
        s.totalBytes = total;
        std::int64_t length = s.sampleSize > 0 ? std::int64_t(total / s.sampleSize) : std::int64_t(s.chunks.size());
        s.length = std::min<std::int64_t>(length, INT32_MAX - std::int64_t(s.info.dwStart));
        s.info.dwLength = std::uint32_t(s.length);
        s.info.dwSuggestedBufferSize = std::max(s.info.dwSuggestedBufferSize, largest);
    }
}

HRESULT MediaFile::ReadSamples(int stream, std::int64_t first, std::int64_t count, std::vector<std::uint8_t>& buffer,
                               std::int64_t& samplesRead, std::uint32_t& flags) const {
    samplesRead = 0;
    flags = 0;
    const StreamData& s = m_streams[std::size_t(stream)];
    if (first < 0 || first >= s.length) return AVIERR_BADPARAM;
    if (s.sampleSize == 0) {
        const Chunk& c = s.chunks[std::size_t(first)];
        buffer.resize(c.size);
        if (c.size && !ReadAt(m_fd, c.offset, buffer.data(), c.size)) return AVIERR_FILEREAD;
        samplesRead = 1;
        flags = c.flags;
        return S_OK;
    }
    std::uint64_t begin = std::uint64_t(first) * s.sampleSize;
    auto it = std::upper_bound(s.bytesBefore.begin(), s.bytesBefore.end(), begin);
    std::size_t chunk = std::size_t(it - s.bytesBefore.begin()) - 1;
    if (count <= 0) {   // as much as suits: the rest of the chunk that holds `first`
        std::uint64_t rest = s.bytesBefore[chunk] + s.chunks[chunk].size - begin;
        count = std::max<std::int64_t>(1, std::int64_t(rest / s.sampleSize));
    }
    count = std::min<std::int64_t>({count, s.length - first, std::int64_t(kMaxReadBytes / s.sampleSize)});
    std::uint64_t want = std::uint64_t(count) * s.sampleSize;
    buffer.resize(want);
    std::uint64_t done = 0;
    while (done < want && chunk < s.chunks.size()) {
        const Chunk& c = s.chunks[chunk];
        std::uint64_t inChunk = begin + done - s.bytesBefore[chunk];
        std::uint64_t n = std::min<std::uint64_t>(c.size - inChunk, want - done);
        if (n && !ReadAt(m_fd, c.offset + inChunk, buffer.data() + done, n)) return AVIERR_FILEREAD;
        done += n;
        ++chunk;
    }
    samplesRead = count;
    flags = AVIIF_KEYFRAME;
    return S_OK;
}

}   // namespace platform::avi::detail
