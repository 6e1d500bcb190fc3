#pragma once
// How the compressor quality (0 worst .. 10000 best, as in the compression options) becomes each
// encoder's own setting. The quality steps are spread evenly over each scale's logarithm, since
// every encoder's scale is roughly geometric in bits (a qscale step at the top of the scale
// matters as much as a doubling at the bottom):
//
//   kQscale  (mpeg4, msmpeg4, msmpeg4v2, xvid, mjpeg, wmv1/2, flv, h263p):
//            qscale = round(31 ^ ((10000 - quality) / 10000)), 1..31
//            10000 -> 1, 8000 -> 2, 7000 -> 3, 5000 -> 6, 3000 -> 11, 0 -> 31
//   kCrf     (libx264): crf = 51 * (10000 - quality) / 10000, 0..51 (crf is already
//            logarithmic); 10000 -> 0 (lossless), 8000 -> 10.2, 5000 -> 25.5
//   kVpxQuantizer (libvpx VP8): a fixed quantiser q = round(63 * (10000 - quality) / 10000),
//            0..63 (min = max quantiser), with a bit rate too high to bind
//   kNone    (lossless: utvideo, huffyuv, ffvhuff, ffv1, magicyuv, zmbv, zlib, raw): ignored
//
// Quality above 10000 counts as 10000. The "default quality" value (0xFFFFFFFF, and any value
// that is negative as a 32-bit signed number) means kDefaultQuality.
//
// Thread-safety: pure functions.

#include <cstdint>

namespace platform::codec {

enum class QualityScale { kQscale, kCrf, kVpxQuantizer, kNone };

constexpr std::uint32_t kDefaultQuality = 7500;

// The quality on 0..10000 that a stored value stands for.
std::uint32_t EffectiveQuality(std::uint32_t quality);

int QualityToQscale(std::uint32_t quality);         // 1..31
double QualityToCrf(std::uint32_t quality);         // 0..51
int QualityToVpxQuantizer(std::uint32_t quality);   // 0..63

}   // namespace platform::codec
