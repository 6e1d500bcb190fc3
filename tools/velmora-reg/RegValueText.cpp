#include "RegValueText.h"

#include "platform/registry/RegistryKey.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

namespace velmorareg {
namespace {

namespace reg = platform::registry;

struct TypeEntry {
    const char* name;
    std::uint32_t type;
};

constexpr TypeEntry kTypes[] = {
    {"REG_NONE", reg::REG_NONE},     {"REG_SZ", reg::REG_SZ},       {"REG_EXPAND_SZ", reg::REG_EXPAND_SZ},
    {"REG_BINARY", reg::REG_BINARY}, {"REG_DWORD", reg::REG_DWORD}, {"REG_MULTI_SZ", reg::REG_MULTI_SZ},
    {"REG_QWORD", reg::REG_QWORD},
};

// Decimal (optionally negative, stored as two's complement) or 0x-hex within bits.
std::optional<std::uint64_t> ParseNumber(std::string_view text, int bits) {
    const std::uint64_t maxUnsigned = bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (1ull << bits) - 1;
    if (text.empty()) return 0;   // as reg: no data means 0
    bool negative = false;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    } else if (text[0] == '-') {
        text.remove_prefix(1);
        negative = true;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (negative) {
        const std::uint64_t limit = 1ull << (bits - 1);   // magnitude of the smallest signed number
        if (value > limit) return std::nullopt;
        return (~value + 1) & maxUnsigned;
    }
    if (value > maxUnsigned) return std::nullopt;
    return value;
}

std::vector<std::uint8_t> LittleEndian(std::uint64_t value, int bytes) {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < bytes; ++i) data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return data;
}

std::uint64_t FromLittleEndian(std::span<const std::uint8_t> data) {
    std::uint64_t value = 0;
    for (std::size_t i = data.size(); i-- > 0;) value = value << 8 | data[i];
    return value;
}

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::uint8_t byte = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        if (error != std::errc() || end != text.data() + i + 2) return std::nullopt;
        data.push_back(byte);
    }
    return data;
}

std::vector<std::uint8_t> MultiString(std::string_view text, std::string_view separator) {
    std::vector<std::uint8_t> data;
    while (!text.empty()) {
        const std::size_t cut = text.find(separator);
        const auto part = reg::EncodeString(text.substr(0, cut));   // with its NUL
        data.insert(data.end(), part.begin(), part.end());
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + separator.size());
    }
    data.push_back(0);   // the empty string that ends the list
    data.push_back(0);
    return data;
}

std::string MultiStringText(std::span<const std::uint8_t> data) {
    std::string text;
    std::size_t pos = 0;
    while (pos + 1 < data.size()) {
        std::size_t end = pos;
        while (end + 1 < data.size() && (data[end] | data[end + 1]) != 0) end += 2;
        if (end == pos) break;   // the empty string ends the list
        if (!text.empty()) text += "\\0";
        text += reg::DecodeString(data.subspan(pos, end - pos));
        pos = end + 2;
    }
    return text;
}

std::string Hex(std::span<const std::uint8_t> data) {
    std::string text;
    char pair[3];
    for (const std::uint8_t byte : data) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

}   // namespace

std::optional<std::uint32_t> TypeFromName(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const TypeEntry& entry : kTypes)
        if (upper == entry.name) return entry.type;
    return std::nullopt;
}

std::string TypeName(std::uint32_t type) {
    for (const TypeEntry& entry : kTypes)
        if (entry.type == type) return entry.name;
    return "REG_UNKNOWN(" + std::to_string(type) + ")";
}

std::optional<std::vector<std::uint8_t>> DataFromText(std::uint32_t type, std::string_view text,
                                                      std::string_view separator, std::string& errorText) {
    switch (type) {
    case reg::REG_SZ:
    case reg::REG_EXPAND_SZ: return reg::EncodeString(text);
    case reg::REG_MULTI_SZ: return MultiString(text, separator);
    case reg::REG_DWORD:
    case reg::REG_QWORD: {
        const int bits = type == reg::REG_DWORD ? 32 : 64;
        const auto number = ParseNumber(text, bits);
        if (!number) {
            errorText = "Invalid " + TypeName(type) + " data \"" + std::string(text) + "\": give a " +
                        std::to_string(bits) + "-bit number in decimal or as 0x followed by hex digits.";
            return std::nullopt;
        }
        return LittleEndian(*number, bits / 8);
    }
    default: {
        auto bytes = ParseHex(text);
        if (!bytes)
            errorText = "Invalid " + TypeName(type) + " data \"" + std::string(text) + "\": give pairs of hex digits.";
        return bytes;
    }
    }
}

std::string DataToText(std::uint32_t type, std::span<const std::uint8_t> data) {
    char number[32];
    switch (type) {
    case reg::REG_SZ:
    case reg::REG_EXPAND_SZ: return reg::DecodeString(data);
    case reg::REG_MULTI_SZ: return MultiStringText(data);
    case reg::REG_DWORD:
    case reg::REG_QWORD:
        if (data.size() == (type == reg::REG_DWORD ? 4u : 8u)) {
            std::snprintf(number, sizeof number, "0x%llx", static_cast<unsigned long long>(FromLittleEndian(data)));
            return number;
        }
        return Hex(data);   // a number of the wrong size is shown as it is
    default: return Hex(data);
    }
}

}   // namespace velmorareg
