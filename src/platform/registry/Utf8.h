#pragma once
// UTF-8 walking shared by the text encoders and the name folding.
// Stateless; safe on any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::registry::detail {

// Reads the code point at text[pos] and advances pos. Returns false for a malformed
// sequence (pos then moves past one byte only, so callers can keep or replace that byte).
bool NextCodePoint(std::string_view text, std::size_t& pos, char32_t& codePoint);

void AppendUtf8(std::string& out, char32_t codePoint);

// Length in UTF-16 code units, as the registry counts characters.
std::size_t Utf16Length(std::string_view utf8);

}   // namespace platform::registry::detail
