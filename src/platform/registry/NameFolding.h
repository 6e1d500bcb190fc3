#pragma once
// The lookup form of key and value names: Unicode simple case folding, so "AVSettings",
// "avsettings" and "AVSETTINGS" name one key, as do "Ärger" and "äRGER".
// Stateless; safe on any thread.

#include <string>
#include <string_view>

namespace platform::registry::detail {

// Malformed UTF-8 bytes are kept as they are, so two different raw names never fold alike
// unless they differ only in case.
std::string FoldName(std::string_view name);

}   // namespace platform::registry::detail
