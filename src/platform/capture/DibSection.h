#pragma once
// A 32-bit device-independent bitmap in memory: BGRA pixels, rows bottom-up (the first row in
// memory is the bottom row of the picture), stride width * 4. Allocated once, reused per frame.
// Thread-safety: owned by one thread.

#include "platform/avi/Avi.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {

class DibSection {
public:
    DibSection() = default;
    ~DibSection() { Release(); }
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    bool Create(int width, int height) {
        Release();
        if (width <= 0 || height <= 0) return false;
        std::size_t size = std::size_t(width) * std::size_t(height) * 4;
        m_bits = static_cast<std::uint8_t*>(std::aligned_alloc(64, (size + 63) / 64 * 64));
        if (!m_bits) return false;
        std::memset(m_bits, 0, size);
        m_header = {};
        m_header.biWidth = width;
        m_header.biHeight = height;
        m_header.biPlanes = 1;
        m_header.biBitCount = 32;
        m_header.biCompression = avi::BI_RGB;
        m_header.biSizeImage = std::uint32_t(size);
        return true;
    }
    void Release() {
        std::free(m_bits);
        m_bits = nullptr;
        m_header = {};
    }

    bool IsValid() const { return m_bits != nullptr; }
    int Width() const { return m_header.biWidth; }
    int Height() const { return m_header.biHeight; }
    std::size_t Stride() const { return std::size_t(m_header.biWidth) * 4; }
    std::uint8_t* Bits() { return m_bits; }
    const std::uint8_t* Bits() const { return m_bits; }
    // Row y counted from the top of the picture.
    std::uint8_t* TopDownRow(int y) { return m_bits + std::size_t(Height() - 1 - y) * Stride(); }
    const avi::BITMAPINFOHEADER& Header() const { return m_header; }

private:
    std::uint8_t* m_bits = nullptr;
    avi::BITMAPINFOHEADER m_header{};
};

}   // namespace platform
