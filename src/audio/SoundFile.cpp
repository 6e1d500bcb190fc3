#include "audio/SoundFile.h"

#include "audio/AudioBuffer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <vector>

using platform::avi::MakeFourCC;

namespace {

void PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

void PutU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = std::uint8_t(value);
    at[1] = std::uint8_t(value >> 8);
}

}   // namespace

CSoundFile::CSoundFile(const std::string& fileName, const platform::avi::WAVEFORMATEX* format)
    : m_strFileName(fileName) {
    if (format) {
        m_Format.wFormatTag = format->wFormatTag;
        m_Format.nChannels = format->nChannels;
        m_Format.nSamplesPerSec = format->nSamplesPerSec;
        m_Format.nAvgBytesPerSec = format->nAvgBytesPerSec;
        m_Format.nBlockAlign = format->nBlockAlign;
        m_Format.wBitsPerSample = format->wBitsPerSample;
        m_Format.cbSize = format->cbSize;
    }
    CreateWaveFile();
}

CSoundFile::~CSoundFile() {
    if (m_bOpenForWriting) Finish();
    if (m_hFile >= 0) close(m_hFile);
}

bool CSoundFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = pwrite(m_hFile, bytes, size, off_t(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        offset += std::uint64_t(written);
        size -= std::size_t(written);
    }
    return true;
}

bool CSoundFile::CreateWaveFile() {
    if (m_hFile >= 0) return false;
    // Not truncated before the lock is ours: a file another writer holds stays as it is.
    // Never through a link planted under its name.
    const int fd = open(m_strFileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        m_bOpenForWriting = false;
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(fd, 0) != 0) {
        close(fd);
        m_bOpenForWriting = false;
        return false;
    }
    m_hFile = fd;

    // The format record as the file carries it: 18 bytes, cbSize included, then cbSize extra
    // bytes (we have none to give: zeros).
    const std::uint32_t formatSize = 18 + m_Format.cbSize;
    std::vector<std::uint8_t> header(38 + m_Format.cbSize + 8, 0);
    m_ckRiff = SoundChunk{};
    m_ckRiff.ckid = MakeFourCC('R', 'I', 'F', 'F');
    m_ckRiff.fccType = MakeFourCC('W', 'A', 'V', 'E');
    m_ckRiff.dwDataOffset = 8;
    std::memcpy(header.data(), "RIFF", 4);
    PutU32(header.data() + 4, m_ckRiff.cksize);   // provisional
    std::memcpy(header.data() + 8, "WAVE", 4);

    m_ckCurrent = SoundChunk{};
    m_ckCurrent.ckid = MakeFourCC('f', 'm', 't', ' ');
    m_ckCurrent.cksize = formatSize;
    std::memcpy(header.data() + 12, "fmt ", 4);
    PutU32(header.data() + 16, formatSize);
    PutU16(header.data() + 20, m_Format.wFormatTag);
    PutU16(header.data() + 22, m_Format.nChannels);
    PutU32(header.data() + 24, m_Format.nSamplesPerSec);
    PutU32(header.data() + 28, m_Format.nAvgBytesPerSec);
    PutU16(header.data() + 32, m_Format.nBlockAlign);
    PutU16(header.data() + 34, m_Format.wBitsPerSample);
    PutU16(header.data() + 36, m_Format.cbSize);

    // The data chunk starts with the size the record still holds from "fmt ".
    m_ckCurrent.ckid = MakeFourCC('d', 'a', 't', 'a');
    std::uint8_t* data = header.data() + 20 + formatSize;
    std::memcpy(data, "data", 4);
    PutU32(data + 4, m_ckCurrent.cksize);
    m_ckCurrent.dwDataOffset = header.size();

    // A header that cannot be stored gives no usable file: say so rather than write sound
    // behind a hole.
    if (!WriteAt(0, header.data(), header.size())) {
        m_bOpenForWriting = false;
        return false;
    }
    m_nEnd = header.size();
    m_bOpenForWriting = true;
    return true;
}

bool CSoundFile::Write(const CBuffer& buffer) {
    if (!m_bOpenForWriting) return false;
    if (buffer.m_dwLength == 0) return true;
    // The sizes are 32-bit: past 4 GiB the file could not say how long it is.
    if (m_nEnd + buffer.m_dwLength + 1 > 0xFFFFFFFFull) return false;
    if (WriteAt(m_nEnd, buffer.m_pData, buffer.m_dwLength)) {
        m_nEnd += buffer.m_dwLength;
        return true;
    }
    // Whatever part of this buffer got in goes again: the file ends with whole buffers.
    [[maybe_unused]] int ignored = ftruncate(m_hFile, off_t(m_nEnd));
    return false;
}

void CSoundFile::Finish() {
    const std::uint64_t dataSize = m_nEnd - m_ckCurrent.dwDataOffset;
    m_ckCurrent.cksize = std::uint32_t(dataSize);
    std::uint8_t field[4];
    PutU32(field, m_ckCurrent.cksize);
    WriteAt(m_ckCurrent.dwDataOffset - 4, field, 4);
    std::uint64_t end = m_nEnd;
    if (dataSize % 2 == 1) {
        const std::uint8_t pad = 0;
        if (WriteAt(end, &pad, 1)) ++end;
    }
    m_ckRiff.cksize = std::uint32_t(end - m_ckRiff.dwDataOffset);
    PutU32(field, m_ckRiff.cksize);
    WriteAt(4, field, 4);
    m_bOpenForWriting = false;
}
