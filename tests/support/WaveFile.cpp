#include "support/WaveFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace testsupport {

namespace {

void PutU16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

}   // namespace

std::vector<std::uint8_t> ToneSamples(const WaveFormat& format, double seconds) {
    const std::size_t frames = std::size_t(std::llround(seconds * format.sampleRate));
    const int bytesPerSample = format.bitsPerSample / 8;
    std::vector<std::uint8_t> bytes(frames * std::size_t(format.BlockAlign()));
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / format.sampleRate;
        phase += 2 * M_PI * (200 + 100 * t) / format.sampleRate;
        for (int c = 0; c < format.channels; ++c) {
            const double v = 0.4 * std::sin(phase + c);
            std::uint8_t* p = &bytes[i * std::size_t(format.BlockAlign()) + std::size_t(c * bytesPerSample)];
            if (bytesPerSample == 1) *p = std::uint8_t(128 + std::lround(127 * v));
            else PutU16(p, std::uint16_t(std::int16_t(std::lround(32767 * v))));
        }
    }
    return bytes;
}

bool WriteWaveFile(const std::string& path, const WaveFormat& format, const std::vector<std::uint8_t>& samples) {
    std::uint8_t h[46] = {};
    const std::uint32_t n = std::uint32_t(samples.size());
    std::memcpy(h, "RIFF", 4);
    PutU32(h + 4, 38 + n + (n & 1));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 18);
    PutU16(h + 20, 1);
    PutU16(h + 22, std::uint32_t(format.channels));
    PutU32(h + 24, std::uint32_t(format.sampleRate));
    PutU32(h + 28, std::uint32_t(format.sampleRate * format.BlockAlign()));
    PutU16(h + 32, std::uint32_t(format.BlockAlign()));
    PutU16(h + 34, std::uint32_t(format.bitsPerSample));
    PutU16(h + 36, 0);
    std::memcpy(h + 38, "data", 4);
    PutU32(h + 42, n);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h &&
              (samples.empty() || std::fwrite(samples.data(), 1, samples.size(), f) == samples.size());
    if (ok && (n & 1)) ok = std::fputc(0, f) == 0;
    return std::fclose(f) == 0 && ok;
}

}   // namespace testsupport
