#pragma once
// Video as browsers and phones play it: H.264 (high profile, 4:2:0) with AAC sound, in MP4 with
// its index before the media, or in Matroska. The one place velmora-batch's H.264 line is written.

#include <string>
#include <vector>

namespace velmorabatch {

struct BatchSettings;

// MP4's index before the media, so that a browser starts playing before the whole file has come.
std::vector<std::string> IndexFirstArguments();

// True when the settings ask for H.264 (MP4 or MKV without --codec mpeg4).
bool WantsWebVideo(const BatchSettings& settings);

// The encoder's arguments, program name first, that make `output` from the recording `input`
// for the settings' format and sound quality; `audioBitRate` in kbit/s.
std::vector<std::string> WebVideoArguments(const BatchSettings& settings, int audioBitRate, const std::string& input,
                                           const std::string& output);

}   // namespace velmorabatch
