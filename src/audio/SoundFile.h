#pragma once
// The WAV writer of a recording: "RIFF"/"WAVE" with an 18-byte "fmt " chunk (the format
// record with its cbSize field) and one "data" chunk from offset 46; the two sizes get their
// final values when the writer is destroyed (until then: RIFF 0 and data 18).
//
// Each Write goes to the file at once (no buffer of our own, so a full disk is seen at the
// buffer it hits); a write that cannot store the whole buffer takes back what it stored of
// it, so that the finished file ends with the previous buffer.
//
// Thread-safety: one thread at a time; construction and destruction on the capture thread,
// Write on the device's callback thread while the device runs.

#include "platform/avi/Avi.h"

#include <cstdint>
#include <string>

class CBuffer;

// Chunk information kept for the final sizes.
struct SoundChunk {
    std::uint32_t ckid = 0;
    std::uint32_t cksize = 0;
    std::uint32_t fccType = 0;
    std::uint64_t dwDataOffset = 0;   // where the chunk's data begins
};

class CSoundBase {
public:
    virtual ~CSoundBase() = default;

    platform::avi::WAVEFORMATEX m_Format;
};

class CSoundFile : public CSoundBase {
public:
    // Copies the format and creates the file; the object exists whether or not that worked.
    CSoundFile(const std::string& fileName, const platform::avi::WAVEFORMATEX* format);
    // Finishes the file (final sizes, pad byte) and closes it.
    ~CSoundFile() override;

    // False, doing nothing, when a file is open already. Creates (replacing) the file for
    // this writer alone and writes the header; false when it cannot.
    bool CreateWaveFile();
    // Appends the buffer's bytes to the data chunk; false when not open or not all were stored.
    bool Write(const CBuffer& buffer);
    bool IsOpen() const { return m_bOpenForWriting; }

private:
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    void Finish();

    std::string m_strFileName;
    int m_hFile = -1;
    bool m_bOpenForWriting = false;
    SoundChunk m_ckRiff;
    SoundChunk m_ckCurrent;
    std::uint64_t m_nEnd = 0;   // file position after the last byte written
};
