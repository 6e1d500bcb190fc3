#include "platform/avi/AviWriter.h"

#include "platform/avi/RiffIo.h"
#include "platform/debug/DebugOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform::avi::detail {

using namespace riff;
using com::S_OK;

namespace {

constexpr std::size_t kFillBatch = 8192;           // zero-length chunks per system call
constexpr std::size_t kSilenceChunk = 64 * 1024;   // bytes of silence per chunk
constexpr std::int64_t kMaxSilenceBytes = std::int64_t(256) << 20;
constexpr std::uint32_t kProvisionalSize = 0;   // size field of a RIFF or list still growing
constexpr std::size_t kMaxFormatSize = 1 << 20;
constexpr std::uint32_t kOdmlChunkSize = 4 + 8 + kDmlhSize;   // 'odml', 'dmlh' header, data

constexpr std::uint32_t SuperIndexChunkSize() {
    return std::uint32_t(kIndexHeaderSize + kSuperEntrySize * AviWriter::kSuperIndexCapacity);
}

std::int16_t Clamp16(int v) { return std::int16_t(std::clamp(v, -32768, 32767)); }

}   // namespace

AviWriter::AviWriter(int fd, std::string path, std::uint64_t riffLimit)
    : m_fd(fd), m_path(std::move(path)), m_riffLimit(std::min(riffLimit, kRiffLimit)) {}

AviWriter::~AviWriter() { Close(); }

HRESULT AviWriter::Create(const std::string& path, std::shared_ptr<AviWriter>& writer, std::uint64_t riffLimit) {
    // Never through a link: a name planted in a shared folder must not lead our writes elsewhere.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        OutputDebugStringF("AVI: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return AVIERR_FILEOPEN;
    }
    writer.reset(new AviWriter(fd, path, riffLimit));
    return S_OK;
}

HRESULT AviWriter::Fail(HRESULT hr, const char* what) {
    OutputDebugStringF("AVI: %s (%s): %s\n", what, m_path.c_str(), std::strerror(errno));
    if (!m_error) m_error = hr;
    return hr;
}

int AviWriter::FirstVideo() const {
    for (std::size_t i = 0; i < m_streams.size(); ++i)
        if (m_streams[i].video) return int(i);
    return -1;
}

AVISTREAMINFO AviWriter::Info(int stream) const {
    const StreamState& s = m_streams[stream];
    AVISTREAMINFO info = s.info;
    info.dwLength = std::uint32_t(s.next - std::int64_t(s.info.dwStart));
    info.dwSuggestedBufferSize = std::max(info.dwSuggestedBufferSize, s.maxChunk);
    return info;
}

HRESULT AviWriter::CreateStream(const AVISTREAMINFO& info, int& number) {
    if (m_closed) return AVIERR_FILEWRITE;
    if (m_layoutFixed) {
        OutputDebugString("AVI: streams must be created before the first sample is written\n");
        return AVIERR_UNSUPPORTED;
    }
    if (m_streams.size() >= 100) return AVIERR_UNSUPPORTED;
    if (info.fccType != streamtypeVIDEO && info.fccType != streamtypeAUDIO) return AVIERR_UNSUPPORTED;
    if (info.dwScale == 0 || info.dwRate == 0 || info.dwStart > std::uint32_t(INT32_MAX)) return AVIERR_BADPARAM;
    StreamState s;
    s.info = info;
    s.info.dwLength = 0;
    s.video = info.fccType == streamtypeVIDEO;
    s.next = info.dwStart;
    number = int(m_streams.size());
    m_streams.push_back(std::move(s));
    return S_OK;
}

HRESULT AviWriter::SetFormat(int stream, const void* format, std::size_t size) {
    if (stream < 0 || stream >= int(m_streams.size()) || !format || size == 0) return AVIERR_BADPARAM;
    if (size > kMaxFormatSize) return AVIERR_BADSIZE;
    StreamState& s = m_streams[stream];
    if (m_layoutFixed) {
        // Called again before every frame: the same format costs one comparison.
        if (size == s.format.size() && std::memcmp(format, s.format.data(), size) == 0) return S_OK;
        OutputDebugString("AVI: the format cannot change once samples are written\n");
        return AVIERR_UNSUPPORTED;
    }
    if (s.video ? size < sizeof(BITMAPINFOHEADER) : size < 16) return AVIERR_BADFORMAT;
    auto* p = static_cast<const std::uint8_t*>(format);
    s.format.assign(p, p + size);
    return S_OK;
}

HRESULT AviWriter::FixLayout() {
    for (StreamState& s : m_streams) {
        const std::uint8_t* f = s.format.data();
        int number = int(&s - m_streams.data());
        if (s.video) {
            std::uint32_t compression = s.format.empty() ? BI_RGB : GetU32(f + 16);
            s.chunkId = StreamChunkId(number, 'd', compression == BI_RGB ? 'b' : 'c');
            RECT& rc = s.info.rcFrame;
            if (!s.format.empty() && rc.Width() == 0 && rc.Height() == 0) {
                rc.right = std::int32_t(GetU32(f + 4));
                rc.bottom = std::abs(std::int32_t(GetU32(f + 8)));
            }
        } else {
            s.chunkId = StreamChunkId(number, 'w', 'b');
            bool pcm = s.format.size() >= 16 && GetU16(f) == 1;
            if (s.info.dwSampleSize == 0 && pcm) s.info.dwSampleSize = GetU16(f + 12);
            s.sampleSize = s.info.dwSampleSize;
            s.silence = (pcm && GetU16(f + 14) == 8) ? 0x80 : 0;
        }
    }

    std::vector<std::uint8_t> header;
    ByteBuilder b(header);
    b.BeginList(kRIFF, kAVI);
    std::size_t hdrl = b.BeginList(kLIST, kHdrl);
    std::size_t avih = b.BeginChunk(kAvih);
    m_avihAt = avih;
    b.Zeros(kMainHeaderSize);
    b.EndChunk(avih);
    for (StreamState& s : m_streams) {
        std::size_t strl = b.BeginList(kLIST, kStrl);
        std::size_t strh = b.BeginChunk(kStrh);
        s.strhAt = strh;
        b.Zeros(kStreamHeaderSize);
        b.EndChunk(strh);
        std::size_t strf = b.BeginChunk(kStrf);
        b.Bytes(s.format.data(), s.format.size());
        b.EndChunk(strf);
        if (!s.info.szName.empty()) {
            std::size_t strn = b.BeginChunk(kStrn);
            b.Bytes(s.info.szName.c_str(), s.info.szName.size() + 1);
            b.EndChunk(strn);
        }
        s.indxAt = b.Size();
        std::size_t junk = b.BeginChunk(kJUNK);
        b.Zeros(SuperIndexChunkSize());
        b.EndChunk(junk);
        b.EndChunk(strl);
    }
    m_odmlAt = b.Size();
    std::size_t junk = b.BeginChunk(kJUNK);
    b.Zeros(kOdmlChunkSize);
    b.EndChunk(junk);
    b.EndChunk(hdrl);
    m_moviStart = b.Size();
    b.BeginList(kLIST, kMovi);
    b.PatchU32(4, kProvisionalSize);
    b.PatchU32(m_moviStart + 4, kProvisionalSize);

    if (!WriteAt(m_fd, 0, header.data(), header.size())) return Fail(AVIERR_FILEWRITE, "cannot write the header");
    m_riffStart = 0;
    m_end = header.size();
    m_layoutFixed = true;
    return WriteHeaders();
}

std::uint64_t AviWriter::ClosingOverhead(std::size_t extraEntries) const {
    std::uint64_t bytes = 0;
    for (const StreamState& s : m_streams) bytes += 8 + kIndexHeaderSize + kStdEntrySize * s.riffEntries.size();
    bytes += kStdEntrySize * extraEntries;
    if (m_riffStart == 0) bytes += 8 + kIdx1EntrySize * (m_idx1.size() + extraEntries);
    return bytes;
}

HRESULT AviWriter::Reserve(std::uint64_t bytes, std::size_t entries) {
    if (m_riffChunks > 0 && m_end + bytes + ClosingOverhead(entries) > m_riffStart + m_riffLimit) {
        for (const StreamState& s : m_streams) {
            if (s.super.size() + 2 > kSuperIndexCapacity) {
                OutputDebugString("AVI: the file has reached its largest size\n");
                return AVIERR_BADSIZE;
            }
        }
        HRESULT hr = CompleteRiff(false);
        if (hr == S_OK) hr = StartNextRiff();
        if (hr != S_OK) return hr;
    }
    if (m_end + bytes + ClosingOverhead(entries) > m_riffStart + m_riffLimit) return AVIERR_BADSIZE;
    return S_OK;
}

void AviWriter::RecordChunk(StreamState& s, std::uint64_t chunkAt, std::uint32_t size, std::uint32_t idx1Flags) {
    if (m_riffStart == 0) m_idx1.push_back({s.chunkId, idx1Flags, std::uint32_t(chunkAt - (m_moviStart + 8)), size});
    std::uint32_t keyBit = (idx1Flags & AVIIF_KEYFRAME) ? 0 : kStdIndexNotKeyframe;
    s.riffEntries.push_back({std::uint32_t(chunkAt + 8 - m_riffStart), size | keyBit});
    s.maxChunk = std::max(s.maxChunk, size);
    m_dataBytes += size;
    ++m_riffChunks;
}

HRESULT AviWriter::AppendChunks(StreamState& s, std::int64_t empties, const void* data, std::size_t size,
                                std::uint32_t idx1Flags, bool withChunk, std::int64_t chunkSamples) {
    while (empties > 0 || withChunk) {
        std::size_t batch = std::size_t(std::min<std::int64_t>(empties, kFillBatch));
        bool chunkNow = withChunk && std::int64_t(batch) == empties;
        std::uint64_t bytes = 8 * batch + (chunkNow ? 8 + size + (size & 1) : 0);
        HRESULT hr = Reserve(bytes, batch + (chunkNow ? 1 : 0));
        if (hr != S_OK) return hr;

        m_fill.resize(8 * batch);
        for (std::size_t i = 0; i < batch; ++i) {
            PutU32(m_fill.data() + 8 * i, s.chunkId);
            PutU32(m_fill.data() + 8 * i + 4, 0);
        }
        std::uint8_t head[8];
        PutU32(head, s.chunkId);
        PutU32(head + 4, std::uint32_t(size));
        std::uint8_t pad = 0;
        iovec iov[4] = {{m_fill.data(), m_fill.size()},
                        {head, chunkNow ? sizeof head : 0},
                        {const_cast<void*>(data), chunkNow ? size : 0},
                        {&pad, chunkNow ? (size & 1) : 0}};
        std::uint64_t at = m_end;
        if (!WriteChunkBytes(at, iov, 4)) return Fail(AVIERR_FILEWRITE, "cannot write a chunk");
        for (std::size_t i = 0; i < batch; ++i) RecordChunk(s, at + 8 * i, 0, 0);
        s.next += std::int64_t(batch);
        if (chunkNow) {
            RecordChunk(s, at + 8 * batch, std::uint32_t(size), idx1Flags);
            s.next += chunkSamples;
            withChunk = false;
        }
        m_end += bytes;
        empties -= std::int64_t(batch);
    }
    return S_OK;
}

HRESULT AviWriter::Write(int stream, std::int64_t start, std::int32_t samples, const void* data, std::size_t size,
                         std::uint32_t flags, std::int32_t* samplesWritten, std::int32_t* bytesWritten) {
    if (samplesWritten) *samplesWritten = 0;
    if (bytesWritten) *bytesWritten = 0;
    if (m_closed) return AVIERR_FILEWRITE;
    if (m_error) return m_error;
    if (stream < 0 || stream >= int(m_streams.size()) || (!data && size)) return AVIERR_BADPARAM;
    if (size >= m_riffLimit) return AVIERR_BADSIZE;
    if (!m_layoutFixed) {
        for (const StreamState& s : m_streams) {
            if (s.format.empty()) {
                OutputDebugString("AVI: every stream needs its format before the first sample\n");
                return AVIERR_BADFORMAT;
            }
        }
        HRESULT hr = FixLayout();
        if (hr != S_OK) return hr;
    }
    StreamState& s = m_streams[stream];
    if (start < s.next || start > INT32_MAX) {
        OutputDebugStringF("AVI: cannot write at position %lld, the next position is %lld\n", (long long)start,
                           (long long)s.next);
        return AVIERR_BADPARAM;
    }
    HRESULT hr = S_OK;
    if (s.sampleSize == 0) {
        if (samples < 1) return AVIERR_BADPARAM;
        std::int64_t skip = start - s.next;
        if (skip + samples - 1 > kMaxSkip) return AVIERR_BADPARAM;
        bool raw = (s.chunkId >> 16) == (std::uint32_t('d') | (std::uint32_t('b') << 8));
        bool key = size > 0 && (!s.video || raw || (flags & AVIIF_KEYFRAME));
        hr = AppendChunks(s, skip, data, size, key ? AVIIF_KEYFRAME : 0, true, 1);
        if (hr == S_OK && samples > 1) hr = AppendChunks(s, samples - 1, nullptr, 0, 0, false, 0);
        if (hr != S_OK) return hr;
        if (samplesWritten) *samplesWritten = samples;
    } else {
        if (size % s.sampleSize) return AVIERR_BADSIZE;
        std::int64_t silence = (start - s.next) * std::int64_t(s.sampleSize);
        if (silence > kMaxSilenceBytes) return AVIERR_BADPARAM;
        if (silence > 0 && m_silence.empty()) m_silence.assign(kSilenceChunk, s.silence);
        if (silence > 0) std::fill(m_silence.begin(), m_silence.end(), s.silence);
        std::size_t most = kSilenceChunk - kSilenceChunk % s.sampleSize;
        while (silence > 0 && hr == S_OK) {
            std::size_t n = std::size_t(std::min<std::int64_t>(silence, std::int64_t(most)));
            hr = AppendChunks(s, 0, m_silence.data(), n, AVIIF_KEYFRAME, true, std::int64_t(n / s.sampleSize));
            silence -= std::int64_t(n);
        }
        if (hr == S_OK && size > 0)
            hr = AppendChunks(s, 0, data, size, AVIIF_KEYFRAME, true, std::int64_t(size / s.sampleSize));
        if (hr != S_OK) return hr;
        if (samplesWritten) *samplesWritten = std::int32_t(size / s.sampleSize);
    }
    if (bytesWritten) *bytesWritten = std::int32_t(size);
    return S_OK;
}

bool AviWriter::WriteChunkBytes(std::uint64_t at, iovec* iov, int count) {
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) total += iov[i].iov_len;
    if (m_behindLimit > 0) {
        if (!m_behind.empty() && m_behind.size() + total > m_behindLimit && !FlushBehind()) return false;
        if (total < m_behindLimit) {
            if (m_behind.empty()) {
                m_behindAt = at;
                m_behind.reserve(m_behindLimit);
            }
            for (int i = 0; i < count; ++i) {
                const auto* p = static_cast<const std::uint8_t*>(iov[i].iov_base);
                m_behind.insert(m_behind.end(), p, p + iov[i].iov_len);
            }
            return true;
        }
    }
    if (WriteVectorAt(m_fd, at, iov, count)) return true;
    // Cut off what may have been written in part, so the file ends with whole chunks.
    if (::ftruncate(m_fd, off_t(at)) != 0) {}
    return false;
}

bool AviWriter::FlushBehind() {
    if (m_behind.empty()) return true;
    const bool ok = WriteAt(m_fd, m_behindAt, m_behind.data(), m_behind.size());
    if (!ok && ::ftruncate(m_fd, off_t(m_behindAt)) != 0) {}
    m_behind.clear();
    return ok;
}

HRESULT AviWriter::CompleteRiff(bool last) {
    if (!FlushBehind()) return Fail(AVIERR_FILEWRITE, "cannot write a chunk");
    bool first = m_riffStart == 0;
    bool standardIndexes = m_odml || !last;
    const std::uint64_t chunksEnd = m_end;
    std::vector<std::size_t> superBefore;
    for (const StreamState& s : m_streams) superBefore.push_back(s.super.size());
    // The last RIFF's index did not fit (the disk is full): the file ends after its last chunk
    // instead, its sizes say so, and readers find the chunks by walking 'movi'. Nothing that
    // was recorded is lost, and no half index is left to mislead a reader.
    auto withoutIndex = [&](HRESULT hr) {
        if (!last) return hr;
        if (::ftruncate(m_fd, off_t(chunksEnd)) != 0) return hr;
        m_end = chunksEnd;
        for (std::size_t i = 0; i < m_streams.size(); ++i) m_streams[i].super.resize(superBefore[i]);
        std::uint8_t size[4];
        PutU32(size, std::uint32_t(m_end - (m_moviStart + 8)));
        if (!WriteAt(m_fd, m_moviStart + 4, size, 4)) return hr;
        PutU32(size, std::uint32_t(m_end - (m_riffStart + 8)));
        if (!WriteAt(m_fd, m_riffStart + 4, size, 4)) return hr;
        OutputDebugStringF("AVI: %s ends without its index (no room for it)\n", m_path.c_str());
        return S_OK;
    };
    if (standardIndexes) {
        m_scratch.clear();
        ByteBuilder b(m_scratch);
        for (StreamState& s : m_streams) {
            if (s.riffEntries.empty()) continue;
            std::uint64_t at = m_end + b.Size();
            int number = int(&s - m_streams.data());
            std::size_t ix = b.BeginChunk(MakeFourCC('i', 'x', char('0' + number / 10), char('0' + number % 10)));
            b.U16(2);
            b.U8(0);
            b.U8(AVI_INDEX_OF_CHUNKS);
            b.U32(std::uint32_t(s.riffEntries.size()));
            b.U32(s.chunkId);
            b.U64(m_riffStart);
            b.U32(0);
            for (const StdEntry& e : s.riffEntries) {
                b.U32(e.offset);
                b.U32(e.size);
            }
            b.EndChunk(ix);
            s.super.push_back(
                {at, std::uint32_t(b.Size() - (at - m_end)), std::uint32_t(s.next - s.riffStartPosition)});
        }
        if (!WriteAt(m_fd, m_end, m_scratch.data(), m_scratch.size()))
            return withoutIndex(Fail(AVIERR_FILEWRITE, "cannot write an index"));
        m_end += m_scratch.size();
    }
    std::uint8_t size[4];
    PutU32(size, std::uint32_t(m_end - (m_moviStart + 8)));
    if (!WriteAt(m_fd, m_moviStart + 4, size, 4)) return Fail(AVIERR_FILEWRITE, "cannot complete 'movi'");
    if (first) {
        m_scratch.clear();
        ByteBuilder b(m_scratch);
        std::size_t idx1 = b.BeginChunk(kIdx1);
        for (const Idx1Entry& e : m_idx1) {
            b.U32(e.id);
            b.U32(e.flags);
            b.U32(e.offset);
            b.U32(e.size);
        }
        b.EndChunk(idx1);
        if (!WriteAt(m_fd, m_end, m_scratch.data(), m_scratch.size()))
            return withoutIndex(Fail(AVIERR_FILEWRITE, "cannot write the legacy index"));
        m_end += m_scratch.size();
        for (StreamState& s : m_streams) s.firstRiffLength = s.next - std::int64_t(s.info.dwStart);
        m_idx1.clear();
        m_idx1.shrink_to_fit();
        m_idx1Written = true;
    }
    PutU32(size, std::uint32_t(m_end - (m_riffStart + 8)));
    if (!WriteAt(m_fd, m_riffStart + 4, size, 4)) return Fail(AVIERR_FILEWRITE, "cannot complete the RIFF");
    m_odml = standardIndexes;
    return S_OK;
}

HRESULT AviWriter::StartNextRiff() {
    if (!FlushBehind()) return Fail(AVIERR_FILEWRITE, "cannot write a chunk");
    std::uint8_t head[24];
    PutU32(head, kRIFF);
    PutU32(head + 4, kProvisionalSize);
    PutU32(head + 8, kAVIX);
    PutU32(head + 12, kLIST);
    PutU32(head + 16, kProvisionalSize);
    PutU32(head + 20, kMovi);
    if (!WriteAt(m_fd, m_end, head, sizeof head)) return Fail(AVIERR_FILEWRITE, "cannot start a RIFF");
    m_riffStart = m_end;
    m_moviStart = m_end + 12;
    m_end += sizeof head;
    m_riffChunks = 0;
    for (StreamState& s : m_streams) {
        s.riffEntries.clear();
        s.riffStartPosition = s.next;
    }
    // The completed RIFFs are indexed in the header from now on, should the rest be cut off.
    return WriteHeaders();
}

HRESULT AviWriter::WriteHeaders() {
    int fv = FirstVideo();
    std::uint8_t h[kMainHeaderSize] = {};
    std::uint32_t usPerFrame = 0, totalFrames = 0, width = 0, height = 0, suggested = 0;
    double seconds = 0;
    for (const StreamState& s : m_streams) {
        suggested = std::max(suggested, std::max(s.info.dwSuggestedBufferSize, s.maxChunk));
        seconds = std::max(seconds, double(s.next) * s.info.dwScale / s.info.dwRate);
    }
    if (fv >= 0) {
        const StreamState& v = m_streams[fv];
        usPerFrame = std::uint32_t(std::llround(1e6 * v.info.dwScale / v.info.dwRate));
        std::int64_t length = v.next - std::int64_t(v.info.dwStart);
        totalFrames = std::uint32_t(m_odml && v.firstRiffLength >= 0 ? v.firstRiffLength : length);
        width = std::uint32_t(v.info.rcFrame.Width());
        height = std::uint32_t(v.info.rcFrame.Height());
    }
    std::uint32_t flags = (m_idx1Written ? AVIF_HASINDEX : 0) | (m_interleaved ? AVIF_ISINTERLEAVED : 0);
    PutU32(h + 0, usPerFrame);
    PutU32(h + 4, seconds > 0 ? std::uint32_t(std::min(4e9, m_dataBytes / seconds)) : 0);
    PutU32(h + 8, 0);
    PutU32(h + 12, flags);
    PutU32(h + 16, totalFrames);
    PutU32(h + 20, 0);
    PutU32(h + 24, std::uint32_t(m_streams.size()));
    PutU32(h + 28, suggested);
    PutU32(h + 32, width);
    PutU32(h + 36, height);
    if (!WriteAt(m_fd, m_avihAt, h, sizeof h)) return Fail(AVIERR_FILEWRITE, "cannot write 'avih'");

    for (const StreamState& s : m_streams) {
        std::uint8_t sh[kStreamHeaderSize] = {};
        const AVISTREAMINFO& i = s.info;
        PutU32(sh + 0, i.fccType);
        PutU32(sh + 4, i.fccHandler);
        PutU32(sh + 8, i.dwFlags);
        PutU16(sh + 12, i.wPriority);
        PutU16(sh + 14, i.wLanguage);
        PutU32(sh + 16, i.dwInitialFrames);
        PutU32(sh + 20, i.dwScale);
        PutU32(sh + 24, i.dwRate);
        PutU32(sh + 28, i.dwStart);
        PutU32(sh + 32, std::uint32_t(s.next - std::int64_t(i.dwStart)));
        PutU32(sh + 36, std::max(i.dwSuggestedBufferSize, s.maxChunk));
        PutU32(sh + 40, i.dwQuality);
        PutU32(sh + 44, i.dwSampleSize);
        PutU16(sh + 48, std::uint16_t(Clamp16(i.rcFrame.left)));
        PutU16(sh + 50, std::uint16_t(Clamp16(i.rcFrame.top)));
        PutU16(sh + 52, std::uint16_t(Clamp16(i.rcFrame.right)));
        PutU16(sh + 54, std::uint16_t(Clamp16(i.rcFrame.bottom)));
        if (!WriteAt(m_fd, s.strhAt, sh, sizeof sh)) return Fail(AVIERR_FILEWRITE, "cannot write 'strh'");
    }
    if (!m_odml) return S_OK;

    for (StreamState& s : m_streams) {
        m_scratch.clear();
        ByteBuilder b(m_scratch);
        b.U32(kIndx);
        b.U32(SuperIndexChunkSize());
        b.U16(4);
        b.U8(0);
        b.U8(AVI_INDEX_OF_INDEXES);
        b.U32(std::uint32_t(s.super.size()));
        b.U32(s.chunkId);
        b.Zeros(12);
        for (const SuperEntry& e : s.super) {
            b.U64(e.offset);
            b.U32(e.size);
            b.U32(e.duration);
        }
        if (!WriteAt(m_fd, s.indxAt, m_scratch.data(), m_scratch.size()))
            return Fail(AVIERR_FILEWRITE, "cannot write 'indx'");
    }
    std::uint8_t odml[8 + kOdmlChunkSize] = {};
    PutU32(odml, kLIST);
    PutU32(odml + 4, kOdmlChunkSize);
    PutU32(odml + 8, kOdml);
    PutU32(odml + 12, kDmlh);
    PutU32(odml + 16, std::uint32_t(kDmlhSize));
    if (fv >= 0) PutU32(odml + 20, std::uint32_t(m_streams[fv].next - std::int64_t(m_streams[fv].info.dwStart)));
    if (!WriteAt(m_fd, m_odmlAt, odml, sizeof odml)) return Fail(AVIERR_FILEWRITE, "cannot write 'odml'");
    return S_OK;
}

HRESULT AviWriter::Close() {
    if (m_closed) return m_error;
    m_closed = true;
    if (!m_layoutFixed) {
        for (const StreamState& s : m_streams)
            if (s.format.empty()) OutputDebugString("AVI: a stream is closed without its format\n");
        FixLayout();
    }
    // With write-behind a failed write has lost chunks the index would name: left as it is.
    const bool complete = m_layoutFixed && !(m_behindLimit > 0 && m_error);
    if (complete && CompleteRiff(true) == S_OK) WriteHeaders();
    if (::close(m_fd) != 0) Fail(AVIERR_FILEWRITE, "cannot close the file");
    m_fd = -1;
    return m_error;
}

}   // namespace platform::avi::detail
