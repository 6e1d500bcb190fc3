#pragma once
// CBuffer: a block of audio bytes on its way from the device to the WAV writer. It either owns
// its memory (and frees it when it goes) or only points at memory that belongs to someone
// else (a device buffer).
//
// Thread-safety: one thread at a time.

#include <cstdint>

class CBuffer {
public:
    // Allocates `length` bytes. When that fails: the debug text "CBuffer::CBuffer : Out of
    // memory for audio buffer!" and no memory (null data, length 0). Without ownsMemory the
    // block outlives this object: whoever takes m_pData frees it with delete[].
    CBuffer(std::uint32_t length, bool ownsMemory);
    // Wraps memory without owning it; a null pointer gives length 0.
    CBuffer(void* data, std::uint32_t length);
    virtual ~CBuffer();
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    std::uint8_t* m_pData = nullptr;
    std::uint32_t m_dwLength = 0;
    bool m_bOwnsMemory = false;
};
