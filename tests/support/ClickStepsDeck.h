#pragma once
// The deck of the click-step tests and what each frame of its recording may show. Slide 1: three
// white bullet paragraphs that appear on click; slide 2: a yellow box that flies in from below
// (0.5 s) on click, after a 2 s wipe; slide 3: plain. Every slide advances after 3 s of its own.
// At 640x480 the 4:3 slide fills the frame.

#include "support/MediaReaders.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr int kStepsWidth = 640, kStepsHeight = 480;
inline constexpr double kStepsOwnSeconds = 3.0;
inline constexpr double kStepsTransitionSeconds = 2.0, kStepsFlySeconds = 0.5;

// Written as flat ODF and converted like BuildSolidDeck. Empty path on failure.
std::filesystem::path BuildClickStepsDeck(const std::filesystem::path& folder, const std::string& fileName);

// What one frame shows, judged on every pixel.
struct StepsFrame {
    enum class Kind { Bullets, Wipe, Slide2, Slide3, Other } kind = Kind::Other;
    int bullets = 0;           // Bullets: how many are shown (only the first ones, in order)
    bool boxInPlace = false;   // Slide2: the box stands where it lands; else it is absent or on its way
    bool boxSeen = false;      // Slide2: any of the box is on the slide
    char Letter() const;       // for a timeline: 0-3, w, a (absent), f (flying), p (in place), 3 as c, ? other
};
StepsFrame ClassifyStepsFrame(const std::vector<std::uint8_t>& rgb);

// Every frame of a recording of the deck, each slide shown for `seconds` (T) and stepped by
// itself, checked against the rule: bullet i at i*T/4, slide 2 at T, its box not before the
// wipe has ended (T/2 after the slide appeared at the soonest), slide 3 at 2T, the end at 3T.
// Each change is due within one frame after its moment and its effect's own length (a slide
// change: one frame more, the office drawing it). Problems found, empty when all is well;
// timeline gets one letter per frame.
std::vector<std::string> CheckSteppedRecording(const DecodedVideo& video, int fps, double seconds,
                                               std::string* timeline);

}   // namespace testsupport
