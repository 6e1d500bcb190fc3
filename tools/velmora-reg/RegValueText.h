#pragma once
// Value types and data as velmora-reg reads them from the command line and prints them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmorareg {

std::optional<std::uint32_t> TypeFromName(std::string_view name);   // "REG_DWORD" (any case)
std::string TypeName(std::uint32_t type);

// The bytes to store for data given with /d; nullopt (and errorText) when the data does not
// suit the type: numbers in decimal or 0x-hex within the type's range, binary as pairs of
// hex digits, REG_MULTI_SZ strings parted by separator.
std::optional<std::vector<std::uint8_t>> DataFromText(std::uint32_t type, std::string_view text,
                                                      std::string_view separator, std::string& errorText);

// The data as reg prints it: text, 0x-hex numbers, hex digits for anything else.
std::string DataToText(std::uint32_t type, std::span<const std::uint8_t> data);

}   // namespace velmorareg
