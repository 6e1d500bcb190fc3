#include "platform/codec/EncoderQuality.h"

#include <algorithm>
#include <cmath>

namespace platform::codec {

std::uint32_t EffectiveQuality(std::uint32_t quality) {
    if (std::int32_t(quality) < 0) return kDefaultQuality;
    return std::min<std::uint32_t>(quality, 10000);
}

namespace {
// 0 at the best quality, 1 at the worst.
double Loss(std::uint32_t quality) { return (10000.0 - EffectiveQuality(quality)) / 10000.0; }
}   // namespace

int QualityToQscale(std::uint32_t quality) {
    return std::clamp(int(std::lround(std::pow(31.0, Loss(quality)))), 1, 31);
}

double QualityToCrf(std::uint32_t quality) { return 51.0 * Loss(quality); }

int QualityToVpxQuantizer(std::uint32_t quality) { return std::clamp(int(std::lround(63.0 * Loss(quality))), 0, 63); }

}   // namespace platform::codec
