#include "platform/office/process/OfficeFontReplacement.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace platform::office {
namespace {

// Where a comment gives widths, they are the mean advance per em of English text (weighted by
// letter frequency; capsize's published metrics for the face, the same weighting over the
// installed file for the replacement): the face's, then its replacement's. Faces without
// published metrics follow the clone lineage (URW's faces copy the PostScript originals' widths)
// or the nearest design.
constexpr FontReplacement kReplacements[] = {
    // metric-compatible: the same advance widths
    {"Calibri", "Carlito", nullptr},
    {"Calibri Light", "Carlito", nullptr},   // Carlito has no light face: drawn in its regular
    {"Cambria", "Caladea", nullptr},
    {"Arial", "Liberation Sans", nullptr},
    {"Helvetica", "Liberation Sans", nullptr},
    {"Arial Narrow", "Liberation Sans Narrow", nullptr},
    {"Helvetica Narrow", "Liberation Sans Narrow", nullptr},
    {"Times New Roman", "Liberation Serif", nullptr},
    {"Times", "Liberation Serif", nullptr},
    {"Courier New", "Liberation Mono", nullptr},
    {"Tahoma", "Tahoma", nullptr},               // Wine's, 0.4475 against 0.4478
    {"Century Gothic", "URW Gothic", nullptr},   // drawn to ITC Avant Garde's widths, as URW Gothic is
    {"Palatino Linotype", "P052", nullptr},      // Palatino's widths
    {"Palatino", "P052", nullptr},
    {"Book Antiqua", "P052", nullptr},
    {"Bookman Old Style", "URW Bookman", nullptr},   // ITC Bookman's widths
    {"Bookman", "URW Bookman", nullptr},
    {"Century Schoolbook", "C059", nullptr},
    {"Helvetica Neue", "Liberation Sans", nullptr},   // 0.4500 against 0.4458
    // nearest in shape and width
    {"Segoe UI", "Open Sans", nullptr},         // 0.4434 against 0.4690 (Noto Sans 0.4740)
    {"Segoe UI Light", "Open Sans", "light"},   // 0.4199 against 0.4509
    {"Segoe UI Semilight", "Open Sans", "light"},
    {"Segoe UI Semibold", "Open Sans", "semibold"},       // 0.4575 against 0.4858
    {"Verdana", "DejaVu Sans", nullptr},                  // 0.5122 against 0.5084
    {"Trebuchet MS", "DejaVu Sans Condensed", nullptr},   // 0.4561 against 0.4573
    {"Lucida Grande", "DejaVu Sans", nullptr},            // 0.4917 against 0.5084
    {"Lucida Sans", "DejaVu Sans", nullptr},
    {"Lucida Sans Unicode", "DejaVu Sans", nullptr},
    {"Consolas", "DejaVu Sans Mono", nullptr},   // monospaced: 0.550 against 0.602, not a proportional face
    {"Garamond", "EB Garamond 12", nullptr},     // its text cut (08 is for small print)
    {"Arial Black", "DejaVu Sans", "bold"},
    {"Franklin Gothic Book", "Liberation Sans", nullptr},
    {"Franklin Gothic Medium", "Liberation Sans", "bold"},
    {"Franklin Gothic Demi", "Liberation Sans", "bold"},
    {"Gill Sans MT", "Carlito", nullptr},
    {"Gill Sans", "Carlito", nullptr},
    {"Candara", "Carlito", nullptr},
    {"Corbel", "Carlito", nullptr},
    {"Myriad Pro", "Open Sans", nullptr},
    // symbol faces: Wine's where it has one; the office recodes the others' characters into
    // OpenSymbol once the face resolves to it (fontconfig's own fallback gave a text face)
    {"Wingdings", "Wingdings", nullptr},
    {"Webdings", "OpenSymbol", nullptr},
    {"Symbol", "OpenSymbol", nullptr},
    {"Wingdings 2", "OpenSymbol", nullptr},
    {"Wingdings 3", "OpenSymbol", nullptr},
    // East Asian faces of the editor's default themes, by script
    {"MS Gothic", "Noto Sans CJK JP", nullptr},
    {"MS PGothic", "Noto Sans CJK JP", nullptr},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "Noto Sans CJK JP",
     nullptr},   // ＭＳ Ｐゴシック
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "Noto Sans CJK JP",
     nullptr},   // ＭＳ ゴシック
    {"Meiryo", "Noto Sans CJK JP", nullptr},
    {"Meiryo UI", "Noto Sans CJK JP", nullptr},
    {"Yu Gothic", "Noto Sans CJK JP", nullptr},
    {"MS Mincho", "Noto Serif CJK JP", nullptr},
    {"MS PMincho", "Noto Serif CJK JP", nullptr},
    {"Yu Mincho", "Noto Serif CJK JP", nullptr},
    {"Microsoft YaHei", "Noto Sans CJK SC", nullptr},
    {"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91", "Noto Sans CJK SC", nullptr},   // 微软雅黑
    {"SimHei", "Noto Sans CJK SC", nullptr},
    {"DengXian", "Noto Sans CJK SC", nullptr},
    {"SimSun", "Noto Serif CJK SC", nullptr},
    {"\xE5\xAE\x8B\xE4\xBD\x93", "Noto Serif CJK SC", nullptr},   // 宋体
    {"Microsoft JhengHei", "Noto Sans CJK TC", nullptr},
    {"PMingLiU", "Noto Serif CJK TC", nullptr},
    {"\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", "Noto Serif CJK TC", nullptr},   // 新細明體
    {"Malgun Gothic", "Noto Sans CJK KR", nullptr},
    {"\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95", "Noto Sans CJK KR", nullptr},   // 맑은 고딕
    {"Gulim", "Noto Sans CJK KR", nullptr},
    {"Batang", "Noto Serif CJK KR", nullptr},
};

// Wine's folder holds its bitmap-like system faces too (Courier, System, MS Sans Serif): only
// these come in.
constexpr const char* kWineFontDir = "/usr/share/wine/fonts";
constexpr const char* kWineFaces[] = {"tahoma.ttf", "tahomabd.ttf", "wingding.ttf"};

constexpr const char* kDefaultSystemConfig = "/etc/fonts/fonts.conf";
constexpr const char* kConfigName = "fonts.conf";

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}   // namespace

std::span<const FontReplacement> FontReplacements() { return kReplacements; }

std::string OfficeFontConfig(const std::string& systemConfig) {
    std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
    // Before the system's rules: they add generic fallbacks (sans-serif, then a whole list of
    // text faces) to any family they do not know, and a replacement has to come first.
    for (const auto& r : kReplacements) {
        xml += " <match target=\"pattern\"><test qual=\"first\" name=\"family\"><string>" + Escaped(r.face) +
               "</string></test><edit name=\"family\" mode=\"prepend\" binding=\"same\"><string>" +
               Escaped(r.replacement) + "</string></edit>";
        if (r.weight)
            xml += "<edit name=\"weight\" mode=\"assign\"><const>" + std::string(r.weight) + "</const></edit>";
        xml += "</match>\n";
    }
    xml += " <include ignore_missing=\"yes\">" + Escaped(systemConfig) + "</include>\n";
    xml += " <dir>" + std::string(kWineFontDir) + "</dir>\n <selectfont>\n  <rejectfont><glob>" + kWineFontDir +
           "/*</glob></rejectfont>\n  <acceptfont>";
    for (const char* face : kWineFaces) xml += "<glob>" + std::string(kWineFontDir) + "/" + face + "</glob>";
    xml += "</acceptfont>\n </selectfont>\n</fontconfig>\n";
    return xml;
}

std::pair<std::string, std::string> WriteOfficeFontReplacement(const std::filesystem::path& profileDir) {
    const char* inherited = std::getenv("FONTCONFIG_FILE");
    const std::string systemConfig = inherited && *inherited ? inherited : kDefaultSystemConfig;
    const std::filesystem::path file = profileDir / kConfigName;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << OfficeFontConfig(systemConfig);
        out.close();
        if (!out)
            throw std::filesystem::filesystem_error("cannot write the office's font replacement table", file,
                                                    std::make_error_code(std::errc::io_error));
    }
    return {"FONTCONFIG_FILE", file.string()};
}

}   // namespace platform::office
