// Saving streams into a new AVI file: samples are copied as they are (no recompression),
// sound interleaved with the video by time when the options ask for it, with progress and
// cancellation. A save that fails or is cancelled leaves no file behind.

#include "platform/avi/Avi.h"
#include "platform/avi/AviWriter.h"
#include "platform/avi/RiffIo.h"
#include "platform/debug/DebugOutput.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace platform::avi {

using com::S_OK;

namespace {

constexpr std::size_t kMaxSoundChunk = 1 << 20;
// The saved file is written in blocks of this size, and sound is read ahead in pieces of it:
// the save then costs about what copying its bytes costs, whatever the interleave.
constexpr std::size_t kBlockBytes = 1 << 20;

struct Source {
    std::shared_ptr<Stream> stream;
    AVISTREAMINFO info;
    std::vector<std::uint8_t> format;
    std::int64_t next = 0, end = 0;
    std::uint32_t sampleSize = 0;   // 0: one sample per chunk
    std::int64_t chunkSamples = 1;
    int out = 0;
    // Samples read ahead (streams with a sample size): `aheadCount` from `aheadFirst`.
    std::vector<std::uint8_t> ahead;
    std::int64_t aheadFirst = 0, aheadCount = 0;
};

// Position of `s` at the time of `position` of `master` (rounded down, within s's range).
std::int64_t PositionAt(const Source& master, std::int64_t position, const Source& s) {
    using u128 = unsigned __int128;
    u128 num = u128(std::uint64_t(position)) * master.info.dwScale * s.info.dwRate;
    u128 den = u128(master.info.dwRate) * s.info.dwScale;
    u128 p = num / den;
    return p > u128(s.end) ? s.end : std::max(s.next, std::int64_t(p));
}

class Saver {
public:
    Saver(const std::string& path, const SaveProgress& progress) : m_path(path), m_progress(progress) {}

    HRESULT Run(const std::vector<std::shared_ptr<Stream>>& streams, const std::vector<AVICOMPRESSOPTIONS>& options) {
        HRESULT hr = Prepare(streams, options);
        if (hr != S_OK) return hr;
        hr = detail::AviWriter::Create(m_path, m_writer);
        if (hr != S_OK) return hr;
        m_writer->SetWriteBehind(kBlockBytes);
        hr = Copy();
        HRESULT closed = m_writer->Close();
        if (hr == S_OK) hr = closed;
        if (hr != S_OK) {
            ::unlink(m_path.c_str());
            return hr;
        }
        if (m_progress) m_progress(100);
        return S_OK;
    }

private:
    HRESULT Prepare(const std::vector<std::shared_ptr<Stream>>& streams,
                    const std::vector<AVICOMPRESSOPTIONS>& options) {
        if (streams.empty() || (!options.empty() && options.size() != streams.size())) return AVIERR_BADPARAM;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (!streams[i]) return AVIERR_BADPARAM;
            Source s;
            s.stream = streams[i];
            s.info = streams[i]->Info();
            HRESULT hr = streams[i]->ReadFormat(streams[i]->Start(), s.format);
            if (hr != S_OK) return hr;
            s.next = streams[i]->Start();
            s.end = s.next + streams[i]->Length();
            if (s.info.dwScale == 0 || s.info.dwRate == 0) return AVIERR_BADFORMAT;
            if (s.info.fccType == streamtypeAUDIO) {
                s.sampleSize = s.info.dwSampleSize;
                if (s.sampleSize == 0 && s.format.size() >= 14 && riff::GetU16(s.format.data()) == 1)
                    s.sampleSize = riff::GetU16(s.format.data() + 12);
            }
            if (s.sampleSize > 0) {
                std::uint64_t perSecond = std::max<std::uint64_t>(1, s.info.dwRate / s.info.dwScale);
                s.chunkSamples = std::int64_t(std::clamp<std::uint64_t>(kMaxSoundChunk / s.sampleSize, 1, perSecond));
            }
            if (!options.empty()) {
                const AVICOMPRESSOPTIONS& o = options[i];
                if (o.fccHandler != 0 && o.fccHandler != s.info.fccHandler) {
                    OutputDebugStringF("AVI: saving cannot recompress to '%s'\n", FourCCToString(o.fccHandler).c_str());
                    return AVIERR_NOCOMPRESSOR;
                }
                std::size_t common = std::min(o.lpFormat.size(), s.format.size());
                if (!o.lpFormat.empty() &&
                    (common < 14 || std::memcmp(o.lpFormat.data(), s.format.data(), common) != 0)) {
                    OutputDebugString("AVI: saving cannot convert a stream to another format\n");
                    return AVIERR_UNSUPPORTED;
                }
                if ((o.dwFlags & AVICOMPRESSF_INTERLEAVE) && !m_interleave) {
                    m_interleave = true;
                    m_every = std::max<std::uint32_t>(1, o.dwInterleaveEvery);
                }
            }
            m_sources.push_back(std::move(s));
        }
        m_master = 0;
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            if (m_sources[i].info.fccType == streamtypeVIDEO) {
                m_master = i;
                break;
            }
        }
        for (const Source& s : m_sources) {
            double seconds = double(s.end) * s.info.dwScale / s.info.dwRate;
            m_seconds = std::max(m_seconds, seconds);
        }
        return S_OK;
    }

    HRESULT Copy() {
        for (Source& s : m_sources) {
            AVISTREAMINFO info = s.info;
            info.dwLength = 0;
            HRESULT hr = m_writer->CreateStream(info, s.out);
            if (hr == S_OK) hr = m_writer->SetFormat(s.out, s.format.data(), s.format.size());
            if (hr != S_OK) return hr;
        }
        m_writer->SetInterleaved(m_interleave && m_sources.size() > 1);
        if (Report(0)) return AVIERR_USERABORT;

        if (m_interleave) {
            Source& master = m_sources[m_master];
            // A block is `m_every` frames of the master stream (one second of a sound master);
            // the other streams' samples for the block's time go first, then the block.
            std::int64_t block = master.sampleSize ? master.chunkSamples : std::int64_t(m_every);
            for (std::int64_t until = master.next + block; master.next < master.end; until += block) {
                for (std::size_t i = 0; i < m_sources.size(); ++i) {
                    if (i == m_master) continue;
                    HRESULT hr = CopyUpTo(m_sources[i], PositionAt(master, until, m_sources[i]));
                    if (hr != S_OK) return hr;
                }
                HRESULT hr = CopyUpTo(master, std::min(until, master.end));
                if (hr != S_OK) return hr;
                if (Report(Percent(double(master.next) * master.info.dwScale / master.info.dwRate)))
                    return AVIERR_USERABORT;
            }
        }
        // What is left (everything when not interleaving): one stream after the other.
        for (Source& s : m_sources) {
            while (s.next < s.end) {
                HRESULT hr = CopyUpTo(s, std::min(s.end, s.next + s.chunkSamples * 16));
                if (hr != S_OK) return hr;
                double done = 0;
                for (const Source& t : m_sources)
                    done += double(t.next - t.stream->Start()) /
                            double(std::max<std::int64_t>(1, t.end - t.stream->Start()));
                if (Report(int(100.0 * done / double(m_sources.size())))) return AVIERR_USERABORT;
            }
        }
        return S_OK;
    }

    HRESULT CopyUpTo(Source& s, std::int64_t limit) {
        if (s.sampleSize) return CopySamplesUpTo(s, limit);
        while (s.next < limit) {
            std::int32_t want = std::int32_t(s.sampleSize ? std::min(limit - s.next, s.chunkSamples) : 1);
            std::int32_t got = 0;
            std::uint32_t flags = 0;
            HRESULT hr = s.stream->Read(std::int32_t(s.next), want, m_buffer, &got, &flags);
            if (hr != S_OK) return hr;
            if (got <= 0) return AVIERR_FILEREAD;
            hr = m_writer->Write(s.out, s.next, got, m_buffer.data(), m_buffer.size(), flags, nullptr, nullptr);
            if (hr != S_OK) return hr;
            s.next += got;
        }
        return S_OK;
    }

    // Streams with a sample size (sound): read in large pieces, written in the pieces asked for.
    HRESULT CopySamplesUpTo(Source& s, std::int64_t limit) {
        while (s.next < limit) {
            std::int64_t want = std::min(limit - s.next, s.chunkSamples);
            if (s.next < s.aheadFirst || s.next >= s.aheadFirst + s.aheadCount) {
                const std::int64_t count =
                    std::min(s.end - s.next, std::max<std::int64_t>(want, std::int64_t(kBlockBytes / s.sampleSize)));
                std::int32_t got = 0;
                HRESULT hr = s.stream->Read(std::int32_t(s.next), std::int32_t(count), s.ahead, &got, nullptr);
                if (hr != S_OK) return hr;
                if (got <= 0 || std::size_t(got) * s.sampleSize > s.ahead.size()) return AVIERR_FILEREAD;
                s.aheadFirst = s.next;
                s.aheadCount = got;
            }
            want = std::min(want, s.aheadFirst + s.aheadCount - s.next);
            const std::uint8_t* data = s.ahead.data() + std::size_t(s.next - s.aheadFirst) * s.sampleSize;
            HRESULT hr = m_writer->Write(s.out, s.next, std::int32_t(want), data, std::size_t(want) * s.sampleSize,
                                         AVIIF_KEYFRAME, nullptr, nullptr);
            if (hr != S_OK) return hr;
            s.next += want;
        }
        return S_OK;
    }

    int Percent(double seconds) const { return m_seconds > 0 ? int(100.0 * seconds / m_seconds) : 0; }

    // Reports a new percentage (never going back, 100 only once the file is complete);
    // true when the callback asks to cancel.
    bool Report(int percent) {
        percent = std::clamp(percent, 0, 99);
        if (percent <= m_reported && m_reported >= 0) return false;
        m_reported = percent;
        return m_progress && m_progress(percent);
    }

    std::string m_path;
    const SaveProgress& m_progress;
    std::shared_ptr<detail::AviWriter> m_writer;
    std::vector<Source> m_sources;
    std::size_t m_master = 0;
    bool m_interleave = false;
    std::uint32_t m_every = 1;
    double m_seconds = 0;
    int m_reported = -1;
    std::vector<std::uint8_t> m_buffer;
};

}   // namespace

HRESULT SaveV(const std::string& path, const std::vector<std::shared_ptr<Stream>>& streams,
              const std::vector<AVICOMPRESSOPTIONS>& options, const SaveProgress& progress) {
    Saver saver(path, progress);
    HRESULT hr = saver.Run(streams, options);
    if (hr == AVIERR_USERABORT) OutputDebugStringF("AVI: saving %s was cancelled\n", path.c_str());
    return hr;
}

}   // namespace platform::avi
