#include "support/ClickStepsDeck.h"

#include "slideshow/ShowWindowSize.h"
#include "support/Office.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Three paragraphs of blocks, each appearing on its own click; a box flying in on one click
// after a bar wipe of 2 s ("medium"); each page advancing after 3 s.
const char* const kDeck = R"FODP(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:smil="urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0" xmlns:anim="urn:oasis:names:tc:opendocument:xmlns:animation:1.0" xmlns:xml="http://www.w3.org/XML/1998/namespace" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:styles/>
 <office:automatic-styles>
  <style:page-layout style:name="pm"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="25.4cm" fo:page-height="19.05cm" style:print-orientation="landscape"/></style:page-layout>
  <style:style style:name="dp0" style:family="drawing-page"><style:drawing-page-properties draw:background-size="full" draw:fill="solid" draw:fill-color="#2080e0" presentation:transition-type="automatic" presentation:duration="PT00H00M03.000S"/></style:style>
  <style:style style:name="dp1" style:family="drawing-page"><style:drawing-page-properties draw:background-size="full" draw:fill="solid" draw:fill-color="#00a000" presentation:transition-type="automatic" presentation:duration="PT00H00M03.000S" smil:type="barWipe" smil:subtype="leftToRight" presentation:transition-speed="medium"/></style:style>
  <style:style style:name="dp2" style:family="drawing-page"><style:drawing-page-properties draw:background-size="full" draw:fill="solid" draw:fill-color="#c00000" presentation:transition-type="automatic" presentation:duration="PT00H00M03.000S"/></style:style>
  <style:style style:name="gr0" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="none" draw:textarea-vertical-align="top" fo:padding="0cm"/></style:style>
  <style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="solid" draw:fill-color="#ffff00"/></style:style>
  <style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:margin-top="0cm" fo:margin-bottom="1.2cm" fo:line-height="100%"/><style:text-properties fo:font-size="60pt" fo:color="#ffffff" style:font-name="DejaVu Sans" fo:font-family="'DejaVu Sans'" fo:font-weight="bold"/></style:style>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="pm"/></office:master-styles>
 <office:body><office:presentation>
  <draw:page draw:name="page1" draw:style-name="dp0" draw:master-page-name="Default">
   <draw:frame draw:style-name="gr0" svg:x="2cm" svg:y="2cm" svg:width="21.4cm" svg:height="15cm"><draw:text-box>
    <text:p text:style-name="P1" xml:id="p1" text:id="p1">█████████</text:p>
    <text:p text:style-name="P1" xml:id="p2" text:id="p2">█████████</text:p>
    <text:p text:style-name="P1" xml:id="p3" text:id="p3">█████████</text:p>
   </draw:text-box></draw:frame>
   <anim:par presentation:node-type="timing-root"><anim:seq presentation:node-type="main-sequence">
    <anim:par smil:begin="next"><anim:par smil:begin="0s"><anim:par smil:begin="0s" smil:fill="hold" presentation:node-type="on-click" presentation:preset-class="entrance" presentation:preset-id="ooo-entrance-appear"><anim:set smil:begin="0s" smil:dur="0.001s" smil:fill="hold" smil:targetElement="p1" anim:sub-item="text" smil:attributeName="visibility" smil:to="visible"/></anim:par></anim:par></anim:par>
    <anim:par smil:begin="next"><anim:par smil:begin="0s"><anim:par smil:begin="0s" smil:fill="hold" presentation:node-type="on-click" presentation:preset-class="entrance" presentation:preset-id="ooo-entrance-appear"><anim:set smil:begin="0s" smil:dur="0.001s" smil:fill="hold" smil:targetElement="p2" anim:sub-item="text" smil:attributeName="visibility" smil:to="visible"/></anim:par></anim:par></anim:par>
    <anim:par smil:begin="next"><anim:par smil:begin="0s"><anim:par smil:begin="0s" smil:fill="hold" presentation:node-type="on-click" presentation:preset-class="entrance" presentation:preset-id="ooo-entrance-appear"><anim:set smil:begin="0s" smil:dur="0.001s" smil:fill="hold" smil:targetElement="p3" anim:sub-item="text" smil:attributeName="visibility" smil:to="visible"/></anim:par></anim:par></anim:par>
   </anim:seq></anim:par>
  </draw:page>
  <draw:page draw:name="page2" draw:style-name="dp1" draw:master-page-name="Default">
   <draw:rect draw:style-name="gr1" xml:id="s1" draw:id="s1" svg:x="8cm" svg:y="6cm" svg:width="9.4cm" svg:height="7cm"/>
   <anim:par presentation:node-type="timing-root"><anim:seq presentation:node-type="main-sequence">
    <anim:par smil:begin="next"><anim:par smil:begin="0s"><anim:par smil:begin="0s" smil:fill="hold" presentation:node-type="on-click" presentation:preset-class="entrance" presentation:preset-id="ooo-entrance-fly-in" presentation:preset-sub-type="from-bottom">
     <anim:set smil:begin="0s" smil:dur="0.001s" smil:fill="hold" smil:targetElement="s1" smil:attributeName="visibility" smil:to="visible"/>
     <anim:animate smil:dur="0.5s" smil:fill="hold" smil:targetElement="s1" smil:attributeName="x" smil:values="x;x" smil:keyTimes="0;1" presentation:additive="base"/>
     <anim:animate smil:dur="0.5s" smil:fill="hold" smil:targetElement="s1" smil:attributeName="y" smil:values="1+height/2;y" smil:keyTimes="0;1" presentation:additive="base"/>
    </anim:par></anim:par></anim:par>
   </anim:seq></anim:par>
  </draw:page>
  <draw:page draw:name="page3" draw:style-name="dp2" draw:master-page-name="Default"/>
 </office:presentation></office:body>
</office:document>
)FODP";

struct Rgb {
    int r, g, b;
};
constexpr Rgb kSlide1{0x20, 0x80, 0xE0}, kSlide2{0x00, 0xA0, 0x00}, kSlide3{0xC0, 0x00, 0x00};
constexpr int kNear = 28;
// Where the bullets and the landed box are drawn at 640x480 (rows, columns), with room for the
// edges the text's smoothing and the encoder blur.
struct Box {
    int top, bottom, left, right;
    bool Contains(int x, int y, int grow = 0) const {
        return y >= top - grow && y <= bottom + grow && x >= left - grow && x <= right + grow;
    }
};
// As the slide lays them out in a 640x480 show window; the engine's window reaches past the
// video (ShowWindowSizeFor), and the slide grows with it from the top left corner.
constexpr Box kBulletsAt640x480[3] = {{52, 123, 45, 435}, {146, 217, 45, 435}, {240, 311, 45, 435}};
constexpr Box kLandedAt640x480{150, 326, 200, 437};

Box AsRecorded(const Box& b) {
    const double scale = double(ShowWindowSizeFor(kStepsWidth, kStepsHeight).height) / kStepsHeight;
    auto at = [scale](int v) { return int(std::lround(v * scale)); };
    return {at(b.top), at(b.bottom), at(b.left), at(b.right)};
}
const Box kBullets[3] = {AsRecorded(kBulletsAt640x480[0]), AsRecorded(kBulletsAt640x480[1]),
                         AsRecorded(kBulletsAt640x480[2])};
const Box kLanded = AsRecorded(kLandedAt640x480);

bool Near(const std::uint8_t* p, Rgb c) {
    return std::abs(p[0] - c.r) <= kNear && std::abs(p[1] - c.g) <= kNear && std::abs(p[2] - c.b) <= kNear;
}
bool White(const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
// Between slide 2's green and the box's yellow (the encoder lets some blue into its edges).
bool TowardsYellow(const std::uint8_t* p) { return p[1] >= kSlide2.g - kNear && p[2] <= 96; }
bool Yellow(const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 80; }

}   // namespace

fs::path BuildClickStepsDeck(const fs::path& folder, const std::string& fileName) {
    const fs::path target = folder / fileName;
    const fs::path source = folder / (target.stem().string() + ".fodp");
    {
        std::ofstream out(source);
        out << kDeck;
        if (!out) return {};
    }
    return InFormatOf(source, target);
}

char StepsFrame::Letter() const {
    switch (kind) {
    case Kind::Bullets: return char('0' + bullets);
    case Kind::Wipe: return 'w';
    case Kind::Slide2: return boxInPlace ? 'p' : boxSeen ? 'f' : 'a';
    case Kind::Slide3: return 'c';
    case Kind::Other: return '?';
    }
    return '?';
}

StepsFrame ClassifyStepsFrame(const std::vector<std::uint8_t>& rgb) {
    constexpr int W = kStepsWidth, H = kStepsHeight;
    // The office leaves its window's last row and column unpainted (black), and the encoder
    // rings beside them: that frame of the picture is not judged.
    long slide1 = 0, slide2 = 0, slide3 = 0, inBullets = 0, yellowish = 0, yellowOutside = 0, landedNotYellow = 0,
         other = 0, pixels = 0;
    long white[3] = {};
    for (int y = 1; y < H - 2; ++y)
        for (int x = 1; x < W - 2; ++x) {
            const std::uint8_t* p = &rgb[(std::size_t(y) * W + x) * 3];
            ++pixels;
            if (kLanded.Contains(x, y, -3) && !Yellow(p)) ++landedNotYellow;
            if (Near(p, kSlide1)) {
                ++slide1;
                continue;
            }
            if (Near(p, kSlide2)) {
                ++slide2;
                continue;
            }
            if (Near(p, kSlide3)) {
                ++slide3;
                continue;
            }
            if (TowardsYellow(p)) {
                ++yellowish;
                if (!kLanded.Contains(x, y, 3)) ++yellowOutside;
                continue;
            }
            int in = -1;
            for (int i = 0; i < 3; ++i)
                if (kBullets[i].Contains(x, y)) in = i;
            if (in >= 0) {
                // A bullet's blocks and their smoothed edges.
                ++inBullets;
                if (White(p)) ++white[in];
                continue;
            }
            ++other;
        }
    StepsFrame frame;
    if (slide3 == pixels) {
        frame.kind = StepsFrame::Kind::Slide3;
    } else if (slide2 + yellowish == pixels) {
        frame.kind = StepsFrame::Kind::Slide2;
        frame.boxSeen = yellowish > 50;
        frame.boxInPlace = landedNotYellow == 0 && yellowOutside == 0;
    } else if (slide1 + inBullets == pixels) {
        // Only the first bullets, each drawn as a good part of its box.
        int shown = 0;
        bool prefix = true;
        for (int i = 0; i < 3; ++i) {
            const bool seen = white[i] > 2000;
            if (seen && shown != i) prefix = false;
            if (seen) ++shown;
        }
        if (prefix) {
            frame.kind = StepsFrame::Kind::Bullets;
            frame.bullets = shown;
        }
    } else if (slide3 == 0 && slide1 + slide2 > 0 && other + yellowish <= 6 * H) {
        // Slide 2 comes in from the left over slide 1, a blurred front between. In the wipe's
        // first and last frames the front stands at an edge, with nothing of one slide beside it.
        frame.kind = StepsFrame::Kind::Wipe;
    }
    return frame;
}

std::vector<std::string> CheckSteppedRecording(const DecodedVideo& video, int fps, double seconds,
                                               std::string* timeline) {
    std::vector<std::string> problems;
    const double frame = 1.0 / fps, T = seconds;
    auto problem = [&](std::size_t f, const std::string& what) {
        if (problems.size() < 20) {
            std::ostringstream text;
            text << "frame " << f << " (" << f * frame << " s): " << what;
            problems.push_back(text.str());
        }
    };
    std::vector<StepsFrame> frames;
    for (const auto& picture : video.frames) frames.push_back(ClassifyStepsFrame(picture));
    timeline->clear();
    for (const StepsFrame& f : frames) *timeline += f.Letter();

    // Where slide 2 first shows: the wipe's first frame.
    std::size_t appeared = frames.size();
    for (std::size_t f = 0; f < frames.size() && appeared == frames.size(); ++f)
        if (frames[f].kind != StepsFrame::Kind::Bullets && frames[f].kind != StepsFrame::Kind::Other) appeared = f;
    const double slide2At = appeared * frame;
    // Its box: not before the wipe has ended (and not before T/2), in place after its flight.
    const double boxFrom = slide2At - frame + std::max(T / 2, kStepsTransitionSeconds);
    const double boxBy = slide2At + std::max(T / 2, kStepsTransitionSeconds) + kStepsFlySeconds + 3 * frame;
    if (slide2At < T || slide2At > T + 3 * frame) problem(appeared, "slide 2 appeared at the wrong time");

    int changeDrawn = 0;   // frames of the change to slide 3 in progress
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const double t = f * frame;
        const StepsFrame& seen = frames[f];
        // The office blanks its window for a moment when it first takes the focus.
        if (f < 2 && seen.kind == StepsFrame::Kind::Other) continue;
        // Past the show's end the stop may still take a pass or two (the end screen): the
        // recording's length is judged below, within the half second the show's end may miss.
        if (t >= 3 * T) continue;
        if (t < slide2At) {
            if (seen.kind != StepsFrame::Kind::Bullets) {
                problem(f, "slide 1 expected");
                continue;
            }
            for (int i = 1; i <= 3; ++i) {
                const double moment = i * T / 4;
                if (t < moment && seen.bullets >= i) problem(f, "bullet " + std::to_string(i) + " before its moment");
                if (t >= moment + 0.001 + frame && seen.bullets < i)
                    problem(f, "bullet " + std::to_string(i) + " late");
            }
        } else if (t < 2 * T) {
            const bool slide2 = seen.kind == StepsFrame::Kind::Slide2 || seen.kind == StepsFrame::Kind::Wipe;
            if (!slide2) problem(f, "slide 2 expected");
            if (t < boxFrom && seen.boxSeen) problem(f, "the box flies before the wipe has ended");
            if (t >= boxBy && !(seen.kind == StepsFrame::Kind::Slide2 && seen.boxInPlace))
                problem(f, "the box is not in place");
        } else if (t < 2 * T + 2 * frame) {
            // The change to slide 3 is due: either slide, or once the office's drawing of the
            // change in progress (seen on a loaded machine: one frame of neither).
            const bool either =
                seen.kind == StepsFrame::Kind::Slide3 || (seen.kind == StepsFrame::Kind::Slide2 && seen.boxInPlace);
            if (!either && (seen.kind != StepsFrame::Kind::Other || changeDrawn++ > 0))
                problem(f, "slide 2 with its box or slide 3 expected");
        } else if (seen.kind != StepsFrame::Kind::Slide3) {
            problem(f, "slide 3 expected");
        }
    }
    const double length = double(frames.size()) * frame;
    if (std::abs(length - 3 * T) > 0.5) {
        std::ostringstream text;
        text << "the recording lasts " << length << " s, not " << 3 * T << " s";
        problems.push_back(text.str());
    }
    return problems;
}

}   // namespace testsupport
