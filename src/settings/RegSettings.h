#pragma once
// The settings store: named values in four sections under
// HKEY_LOCAL_MACHINE\SOFTWARE\Quillstane Software\Velmora.
// Holds nothing between calls; each operation opens and closes its own key.
// Thread-safety: any thread may use its own CRegSettings.

#include "settings/Catalogue.h"

#include <cstdint>
#include <string>
#include <string_view>

class CRegSettings {
public:
    CRegSettings() = default;
    virtual ~CRegSettings();

    bool WriteString(std::string_view section, std::string_view valueName, std::string_view text);
    bool WriteNumber(std::string_view section, std::string_view valueName, std::int32_t number);
    // defaultText null means empty.
    std::string ReadString(std::string_view section, std::string_view valueName, const char* defaultText);
    std::int32_t ReadNumber(std::string_view section, std::string_view valueName, std::int32_t defaultNumber);

    // A value of the catalogue (settings/Catalogue.h), with its default.
    bool Write(const StringSetting& value, std::string_view text) {
        return WriteString(value.section, value.name, text);
    }
    bool Write(const NumberSetting& value, std::int32_t number) {
        return WriteNumber(value.section, value.name, number);
    }
    std::string Read(const StringSetting& value) { return ReadString(value.section, value.name, value.defaultText); }
    // With the default of a reader that must tell a missing value apart.
    std::string Read(const StringSetting& value, const char* missing) {
        return ReadString(value.section, value.name, missing);
    }
    std::int32_t Read(const NumberSetting& value) { return ReadNumber(value.section, value.name, value.defaultNumber); }
};
