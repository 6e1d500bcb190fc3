#pragma once
// The faces real decks name that no free system has, each replaced by the nearest free face that
// Debian packages install (tools/debian-packages.txt): metric-compatible where such a face exists,
// so that lines break where their authors saw them break, else the nearest in shape and width.
// Written into the office's private profile as a fontconfig file that only that office reads
// (FONTCONFIG_FILE in its environment): the user's own font setup is left as it is.

#include <filesystem>
#include <span>
#include <string>
#include <utility>

namespace platform::office {

struct FontReplacement {
    const char* face;          // as a deck names it
    const char* replacement;   // the installed family drawn instead
    const char* weight;        // fontconfig weight to draw it in (the face's own weight), or nullptr
};

// Every replacement, in the order fontconfig applies them.
std::span<const FontReplacement> FontReplacements();

// The fontconfig file: the system's own configuration (or the one FONTCONFIG_FILE named for us),
// the symbol and Tahoma faces of Wine's fonts, and the replacements.
std::string OfficeFontConfig(const std::string& systemConfig);

// Writes that file into the profile folder; returns the environment setting that points the
// office at it. Throws std::filesystem::filesystem_error when it cannot be written.
std::pair<std::string, std::string> WriteOfficeFontReplacement(const std::filesystem::path& profileDir);

}   // namespace platform::office
