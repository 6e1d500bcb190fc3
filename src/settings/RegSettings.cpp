#include "settings/RegSettings.h"

#include "platform/debug/DebugOutput.h"
#include "platform/registry/RegistryKey.h"

#include <optional>
#include <vector>

namespace reg = platform::registry;

namespace {

std::string SectionPath(std::string_view section) {
    std::string path = kRegistryBasePath;
    path += '\\';
    path += section;
    return path;
}

// Every operation opens its section with create-if-missing, so even a read leaves the
// (empty) section key behind.
std::optional<reg::Key> OpenSection(std::string_view section) {
    auto key = reg::Key::Create(reg::Root::LocalMachine, SectionPath(section));
    if (!key) platform::OutputDebugString("Could not create the registry key.\n");
    return key;
}

bool StoreValue(std::string_view section, std::string_view valueName, std::uint32_t type,
                const std::vector<std::uint8_t>& data) {
    auto key = OpenSection(section);
    if (!key) return false;
    if (!key->Set(valueName, type, data)) {
        platform::OutputDebugString("Could not set the value to key.\n");
        return false;
    }
    return true;
}

}   // namespace

CRegSettings::~CRegSettings() = default;

bool CRegSettings::WriteString(std::string_view section, std::string_view valueName, std::string_view text) {
    return StoreValue(section, valueName, reg::REG_SZ, reg::EncodeString(text));
}

bool CRegSettings::WriteNumber(std::string_view section, std::string_view valueName, std::int32_t number) {
    return StoreValue(section, valueName, reg::REG_DWORD, reg::EncodeDword(static_cast<std::uint32_t>(number)));
}

std::string CRegSettings::ReadString(std::string_view section, std::string_view valueName, const char* defaultText) {
    const std::string fallback = defaultText ? defaultText : "";
    auto key = OpenSection(section);
    if (!key) return fallback;
    const auto value = key->Query(valueName);
    if (!value) return fallback;
    // The text is read into a buffer of whole UTF-16 characters: an odd byte count does
    // not fit it, and that read fails. Any stored type is read as text.
    if (value->data.size() % 2 != 0) return fallback;
    return reg::DecodeString(value->data);
}

std::int32_t CRegSettings::ReadNumber(std::string_view section, std::string_view valueName,
                                      std::int32_t defaultNumber) {
    auto key = OpenSection(section);
    if (!key) return defaultNumber;
    const auto value = key->Query(valueName);
    // Exactly 4 bytes make a number, whatever the stored type: a longer value does not fit,
    // and a shorter one would leave part of the number unset, so both read as the default.
    if (!value || value->data.size() != 4) return defaultNumber;
    const std::uint32_t number = std::uint32_t{value->data[0]} | std::uint32_t{value->data[1]} << 8 |
                                 std::uint32_t{value->data[2]} << 16 | std::uint32_t{value->data[3]} << 24;
    return static_cast<std::int32_t>(number);
}
