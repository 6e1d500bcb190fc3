#pragma once
// The settings store: named values in four sections under
// HKEY_LOCAL_MACHINE\SOFTWARE\Quillstane Software\Velmora.
// Holds nothing between calls; each operation opens and closes its own key.
// Thread-safety: any thread may use its own CRegSettings.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr const char* kRegistryBasePath = "SOFTWARE\\Quillstane Software\\Velmora";
inline constexpr const char* kSectionFileProperties = "File Properties";
inline constexpr const char* kSectionAVSettings = "AVSettings";
inline constexpr const char* kSectionPPTSettings = "PPTSettings";
inline constexpr const char* kSectionFinish = "Finish";

class CRegSettings {
public:
    CRegSettings() = default;
    virtual ~CRegSettings();

    bool WriteString(std::string_view section, std::string_view valueName, std::string_view text);
    bool WriteNumber(std::string_view section, std::string_view valueName, std::int32_t number);
    // defaultText null means empty.
    std::string ReadString(std::string_view section, std::string_view valueName, const char* defaultText);
    std::int32_t ReadNumber(std::string_view section, std::string_view valueName, std::int32_t defaultNumber);
};
