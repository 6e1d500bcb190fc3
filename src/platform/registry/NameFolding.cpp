#include "platform/registry/NameFolding.h"

#include "platform/registry/Utf8.h"

#include <unicode/uchar.h>

namespace platform::registry::detail {

std::string FoldName(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t start = pos;
        char32_t cp;
        if (!NextCodePoint(name, pos, cp)) {
            folded += name[start];
            continue;
        }
        if (cp < 0x80) {
            folded += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
            continue;
        }
        AppendUtf8(folded, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT)));
    }
    return folded;
}

}   // namespace platform::registry::detail
