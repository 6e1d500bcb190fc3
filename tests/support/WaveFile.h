#pragma once
// WAV files for tests, laid out as Velmora's sound writer writes them: "RIFF" / "WAVE", an
// 18-byte "fmt " chunk (WAVEFORMATEX with cbSize 0), "data" at offset 46, nothing else.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct WaveFormat {
    int sampleRate = 44100;
    int channels = 2;
    int bitsPerSample = 16;
    int BlockAlign() const { return channels * bitsPerSample / 8; }
};

// Sample bytes of `seconds` of a tone whose pitch rises over time (so that any shift, loss or
// repetition of sound changes the bytes), in the given format.
std::vector<std::uint8_t> ToneSamples(const WaveFormat& format, double seconds);

// Writes the file; false when it cannot be written.
bool WriteWaveFile(const std::string& path, const WaveFormat& format, const std::vector<std::uint8_t>& samples);

}   // namespace testsupport
