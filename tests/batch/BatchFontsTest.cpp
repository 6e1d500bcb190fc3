// A deck in the faces real decks use and no free system has (Calibri Light, Segoe UI, Century
// Gothic, Tahoma), with a Wingdings bullet and a line of Japanese: the office draws each in its
// mapped face (its own PDF export, read by pdffonts) and velmora-batch records the slide with
// every line drawn and no empty box where a glyph is missing.

#include "platform/office/process/OfficeFontReplacement.h"
#include "support/MediaReaders.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1024, kHeight = 768;   // the deck's 4:3 page, whole
constexpr double kEmuPerPixel = 9144000.0 / kWidth;

// The rows of the page each line of BuildFontDeck.py takes (its tops, and its size of 36 pt).
struct Line {
    const char* what;
    double topEmu;
};
constexpr std::array<Line, 6> kLines = {{{"Calibri Light", 300000},
                                         {"Segoe UI", 1150000},
                                         {"Century Gothic", 2000000},
                                         {"Tahoma", 2850000},
                                         {"Wingdings bullet", 3700000},
                                         {"Japanese", 4550000}}};
constexpr double kLineHeightEmu = 800000;

fs::path SourceFolder() { return std::getenv("VELMORA_SOURCE_DIR"); }

// A dark shape of a grey frame: its bounding box, and how many of its pixels lie on the box's
// edge and inside it.
struct Shape {
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
    int pixels = 0;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

std::vector<Shape> DarkShapes(const std::vector<std::uint8_t>& grey) {
    std::vector<int> label(grey.size(), -1);
    std::vector<Shape> shapes;
    std::vector<int> stack;
    for (int start = 0; start < int(grey.size()); ++start) {
        if (grey[start] >= 128 || label[start] >= 0) continue;
        Shape shape;
        const int id = int(shapes.size());
        label[start] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % kWidth, y = at / kWidth;
            shape.left = std::min(shape.left, x), shape.right = std::max(shape.right, x);
            shape.top = std::min(shape.top, y), shape.bottom = std::max(shape.bottom, y);
            ++shape.pixels;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight) continue;
                const int next = ny * kWidth + nx;
                if (grey[next] < 128 && label[next] < 0) {
                    label[next] = id;
                    stack.push_back(next);
                }
            }
        }
        shapes.push_back(shape);
    }
    return shapes;
}

// The empty box a face draws for a character it lacks: straight dark sides all round its
// bounding box (each side dark along nearly all its length) and nothing inside.
bool IsEmptyBox(const Shape& s, const std::vector<std::uint8_t>& grey) {
    if (s.Width() < 8 || s.Height() < 12) return false;
    auto dark = [&](int x, int y) { return grey[y * kWidth + x] < 128; };
    int top = 0, bottom = 0, left = 0, right = 0;
    for (int x = s.left; x <= s.right; ++x) {
        top += dark(x, s.top) || dark(x, s.top + 1);
        bottom += dark(x, s.bottom) || dark(x, s.bottom - 1);
    }
    for (int y = s.top; y <= s.bottom; ++y) {
        left += dark(s.left, y) || dark(s.left + 1, y);
        right += dark(s.right, y) || dark(s.right - 1, y);
    }
    int inside = 0, insideDark = 0;
    for (int y = s.top + 5; y <= s.bottom - 5; ++y)
        for (int x = s.left + 5; x <= s.right - 5; ++x) ++inside, insideDark += dark(x, y);
    const bool sides = std::min(top, bottom) >= s.Width() * 0.85 && std::min(left, right) >= s.Height() * 0.85;
    return sides && insideDark <= inside * 0.02;
}

std::vector<std::string> PdfFonts(const fs::path& pdf) {
    auto run = testsupport::Run({"pdffonts", pdf.string()}, 30s);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    std::istringstream lines(run.out);
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {}
    while (std::getline(lines, line)) {
        std::string name = line.substr(0, line.find(' '));
        if (auto plus = name.find('+'); plus != std::string::npos) name.erase(0, plus + 1);   // subset tag
        names.push_back(name);
    }
    return names;
}

TEST(BatchFonts, TheFacesRealDecksUseAreDrawnInTheirReplacementsWithNoMissingGlyph) {
    testsupport::TempDir temp, out;
    const fs::path deck = temp.Path() / "fonts.pptx";
    ASSERT_EQ(
        testsupport::Run(
            {"/usr/bin/python3", (SourceFolder() / "tests/support/BuildFontDeck.py").string(), deck.string()}, 1min)
            .exitCode,
        0);

    // The recording: velmora-batch starts the office on the profile that carries the table.
    auto run = testsupport::Run(
        {(fs::path(std::getenv("VELMORA_BINARY_DIR")) / "bin" / "velmora-batch").string(), "--format", "AVI", "--size",
         std::to_string(kWidth) + "x" + std::to_string(kHeight), "--fps", "5", "--mode", "interval", "--interval", "3",
         "--timeout", "60", "--output", out.Path().string(), deck.string()},
        5min, {{"TMPDIR", temp.Path().string()}});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto video = testsupport::DecodeVideo((out.Path() / "fonts.avi").string(), kWidth, kHeight);
    ASSERT_EQ(video.run.exitCode, 0) << video.run.err;
    // The slide's last frame: the last one whose page is white (the end screen after it is black).
    const std::vector<std::uint8_t>* slide = nullptr;
    for (const auto& frame : video.frames) {
        std::size_t white = 0;
        for (std::size_t i = 0; i < frame.size(); i += 3)
            white += frame[i] > 200 && frame[i + 1] > 200 && frame[i + 2] > 200;
        if (white > frame.size() / 3 * 8 / 10) slide = &frame;
    }
    ASSERT_NE(slide, nullptr) << "no frame shows the slide";
    std::vector<std::uint8_t> grey(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i)
        grey[i] = std::uint8_t(((*slide)[3 * i] * 30 + (*slide)[3 * i + 1] * 59 + (*slide)[3 * i + 2] * 11) / 100);

    const auto shapes = DarkShapes(grey);
    for (const Shape& s : shapes)
        EXPECT_FALSE(IsEmptyBox(s, grey))
            << "an empty box at " << s.left << "," << s.top << " " << s.Width() << "x" << s.Height();
    for (const Line& line : kLines) {
        SCOPED_TRACE(line.what);
        const int top = int(line.topEmu / kEmuPerPixel), bottom = int((line.topEmu + kLineHeightEmu) / kEmuPerPixel);
        int glyphs = 0;
        for (const Shape& s : shapes) glyphs += s.top >= top && s.bottom <= bottom && s.Height() >= 8;
        EXPECT_GE(glyphs, 10) << "the line is not drawn";
    }
    // The bullet: Wingdings' small square, solid, at the start of its line.
    const int bulletTop = int(kLines[4].topEmu / kEmuPerPixel);
    EXPECT_TRUE(std::any_of(shapes.begin(), shapes.end(), [&](const Shape& s) {
        return s.left < 80 && s.top >= bulletTop && s.top < bulletTop + 60 && s.Width() >= 5 &&
               std::abs(s.Width() - s.Height()) <= 2 && s.pixels >= s.Width() * s.Height() * 9 / 10;
    })) << "no solid square bullet";

    // The office's own PDF export of the same deck, on a profile with the same table.
    const fs::path profile = temp.Path() / "export-profile";
    fs::create_directories(profile);
    auto setting = platform::office::WriteOfficeFontReplacement(profile);
    auto exported =
        testsupport::Run({"soffice", "-env:UserInstallation=file://" + profile.string(), "--headless", "--norestore",
                          "--convert-to", "pdf", "--outdir", temp.Path().string(), deck.string()},
                         3min, {setting});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const auto fonts = PdfFonts(temp.Path() / "fonts.pdf");
    std::ostringstream all;
    for (const auto& f : fonts) all << f << " ";
    for (const char* expected : {"Carlito", "OpenSans", "URWGothic", "Tahoma", "Wingdings", "NotoSansCJKjp"})
        EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(),
                                [&](const std::string& f) { return f.find(expected) != std::string::npos; }))
            << expected << " is not among " << all.str();
    for (const auto& f : fonts) EXPECT_EQ(f.find("DejaVu"), std::string::npos) << "a face fell back: " << all.str();
}

}   // namespace
