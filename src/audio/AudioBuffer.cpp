#include "audio/AudioBuffer.h"

#include "platform/debug/DebugOutput.h"

#include <new>

CBuffer::CBuffer(std::uint32_t length, bool ownsMemory) : m_bOwnsMemory(ownsMemory) {
    m_pData = new (std::nothrow) std::uint8_t[length];
    if (!m_pData) {
        platform::OutputDebugString("CBuffer::CBuffer : Out of memory for audio buffer!");
        return;
    }
    m_dwLength = length;
}

CBuffer::CBuffer(void* data, std::uint32_t length)
    : m_pData(static_cast<std::uint8_t*>(data)), m_dwLength(data ? length : 0), m_bOwnsMemory(false) {}

CBuffer::~CBuffer() {
    if (m_bOwnsMemory) delete[] m_pData;
}
