#include "SlideFrames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace bench {

namespace {

struct Colour {
    std::uint8_t r, g, b;
};

void Fill(platform::DibSection& f, int x0, int y0, int x1, int y1, Colour c) {
    x0 = std::clamp(x0, 0, f.Width());
    x1 = std::clamp(x1, 0, f.Width());
    y0 = std::clamp(y0, 0, f.Height());
    y1 = std::clamp(y1, 0, f.Height());
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = f.TopDownRow(y);
        for (int x = x0; x < x1; ++x) {
            row[x * 4 + 0] = c.b;
            row[x * 4 + 1] = c.g;
            row[x * 4 + 2] = c.r;
            row[x * 4 + 3] = 255;
        }
    }
}

// A deterministic pseudo-random sequence (the same frames on every run).
struct Random {
    std::uint32_t state;
    std::uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int Below(int n) { return int(Next() % std::uint32_t(n)); }
};

// A line of "words": glyph-sized strokes, vertical and horizontal, as anti-aliasing-free text.
void TextLine(platform::DibSection& f, Random& random, int x, int y, int width, int size, Colour ink) {
    int end = x + width;
    while (x < end) {
        int word = 3 + random.Below(7);
        for (int g = 0; g < word && x < end; ++g) {
            int glyph = size * 6 / 10;
            int stroke = std::max(1, size / 8);
            Fill(f, x, y, x + stroke, y + size, ink);                         // stem
            if (random.Below(2)) Fill(f, x, y, x + glyph, y + stroke, ink);   // top bar
            if (random.Below(2)) Fill(f, x, y + size / 2, x + glyph, y + size / 2 + stroke, ink);
            if (random.Below(2)) Fill(f, x, y + size - stroke, x + glyph, y + size, ink);
            if (random.Below(2)) Fill(f, x + glyph - stroke, y, x + glyph, y + size, ink);
            x += glyph + stroke + 1;
        }
        x += size / 2;
    }
}

}   // namespace

void RenderSlide(platform::DibSection& f, int slide) {
    const int w = f.Width();
    const int h = f.Height();
    Random random{std::uint32_t(slide * 7919 + 17)};
    const Colour themes[] = {{31, 73, 125}, {192, 80, 77}, {79, 129, 189}, {155, 187, 89}, {128, 100, 162}};
    const Colour theme = themes[slide % 5];
    Fill(f, 0, 0, w, h, Colour{250, 250, 248});   // background
    Fill(f, 0, 0, w, h * 18 / 100, theme);        // title band
    TextLine(f, random, w / 16, h * 5 / 100, w * 6 / 10, h / 14, Colour{255, 255, 255});
    // Bullet points.
    for (int line = 0; line < 7; ++line) {
        int y = h * 24 / 100 + line * h * 8 / 100;
        Fill(f, w / 16, y + h / 80, w / 16 + h / 60, y + h / 80 + h / 60, theme);
        TextLine(f, random, w / 16 + h / 30, y, w * (35 + random.Below(15)) / 100, h / 28, Colour{30, 30, 30});
    }
    // A bar chart on the right.
    for (int bar = 0; bar < 5; ++bar) {
        int x = w * 62 / 100 + bar * w * 6 / 100;
        int top = h * (40 + random.Below(40)) / 100;
        Fill(f, x, top, x + w * 4 / 100, h * 85 / 100, themes[(slide + bar) % 5]);
    }
    Fill(f, w * 60 / 100, h * 85 / 100, w * 95 / 100, h * 85 / 100 + 2, Colour{60, 60, 60});
    // A small photo: smooth gradients with noise.
    int px = w * 62 / 100, py = h * 22 / 100, pw = w * 30 / 100, ph = h * 15 / 100;
    for (int y = py; y < py + ph; ++y) {
        std::uint8_t* row = f.TopDownRow(y);
        for (int x = px; x < px + pw; ++x) {
            int n = random.Below(24);
            row[x * 4 + 0] = std::uint8_t(std::min(255, 90 + (y - py) * 120 / ph + n));
            row[x * 4 + 1] = std::uint8_t(std::min(255, 120 + (x - px) * 100 / pw + n));
            row[x * 4 + 2] = std::uint8_t(std::min(255, 60 + n * 2));
            row[x * 4 + 3] = 255;
        }
    }
    // Footer.
    TextLine(f, random, w / 16, h * 93 / 100, w / 5, h / 50, Colour{120, 120, 120});
}

void RenderFade(platform::DibSection& f, const platform::DibSection& a, const platform::DibSection& b, int percent) {
    const std::size_t bytes = f.Stride() * std::size_t(f.Height());
    const std::uint8_t* pa = a.Bits();
    const std::uint8_t* pb = b.Bits();
    std::uint8_t* out = f.Bits();
    for (std::size_t i = 0; i < bytes; ++i) out[i] = std::uint8_t((pa[i] * (100 - percent) + pb[i] * percent) / 100);
}

}   // namespace bench
