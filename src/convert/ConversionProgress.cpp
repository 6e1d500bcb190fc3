#include "convert/ConversionProgress.h"

#include "platform/window/Messages.h"

#include <algorithm>
#include <charconv>
#include <string>

unsigned int ConversionProgressMessage() {
    static const unsigned int message =
        platform::RegisterWindowMessage("UWM_CONVERSION_PROGRESS-{5C0E7A21-3B9D-4F6A-8E42-9D1B7C6A0F35}");
    return message;
}

std::optional<int> CConversionProgressParser::OnLine(std::string_view line) {
    if (m_nLength <= 0) return std::nullopt;
    int permille = -1;
    if (line == "progress=end") {
        permille = 1000;
    } else if (line.starts_with("out_time_us=")) {
        const std::string_view value = line.substr(12);
        std::int64_t us = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), us);
        if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;   // "N/A"
        const long double share = (long double)std::max<std::int64_t>(us, 0) * 1000.0L / (long double)m_nLength;
        permille = int(std::min<long double>(share, 1000.0L));
    } else {
        return std::nullopt;
    }
    // The encoder's clock only moves forward; a report never takes the bar back.
    if (permille <= m_nLast) return std::nullopt;
    m_nLast = permille;
    return permille;
}
